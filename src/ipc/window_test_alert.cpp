/*
 * Runs a test alert as a workflow of the session and turns its report into the answer a window
 * shows. The worker stores the report in an object shared with the outcome callback, which reads
 * it on the UI thread. A start the session refuses never reaches the send, and its error takes the
 * report's place.
 */
#include "ipc/window_test_alert.h"

#include <memory>
#include <utility>

#include "installer/test_alert_text.h"
#include "settings/failure_hint.h"
#include "solarwinds/https_transport.h"

namespace orvella::ipc {

TestAlertRun SendThroughInstalledActions(installer::RunContext& run) {
    return [&run](const solarwinds::SolarWindsClient& server) {
        // Built anew for each send, from the run's transport settings as they are at that moment.
        solarwinds::HttpsTransport orvella(installer::OrvellaHttpsSettings(run.Https().Settings()));
        return installer::RunTestAlert({.server = &server}, orvella, false);
    };
}

TestAlertAnswer AnswerOf(const Result<installer::TestReport>& report) {
    if (!report)
        return {.accepted = false,
                .text = report.error().text,
                .hint = settings::HintFor(report.error(), settings::Face::Window)};
    // With no answers the result is the default one: not accepted, with no text and no hint.
    if (report->answers.empty()) return {};
    const installer::TestAnswer& answer = report->answers.front();
    return {.accepted = answer.Accepted(),
            .text = installer::AnswerSentence(answer),
            .hint = installer::AnswerHint(answer, settings::Face::Window,
                                          installer::TestForm::Installed)};
}

// The test takes the workflows' slot and their checks of the form: its report, kept by the worker,
// is read once the session has handed the outcome to the UI thread.
void StartTestAlert(WorkflowSession& session, const TestAlertRun& send, FormValues values,
                    std::function<void(std::function<void()>)> post,
                    std::function<void(const TestAlertAnswer&)> show) {
    // Shared because StartTestAlert can return before the worker writes the report and the
    // callback reads it.
    auto report =
        std::make_shared<Result<installer::TestReport>>(Fail("The test alert was not sent"));
    Workflow run = [send, report](const solarwinds::SolarWindsClient& server,
                                  const installer::OrvellaTarget&,
                                  const installer::ProgressCallback&) {
        *report = send(server);
        // Success even when the send failed: that failure travels in the report, and the session's
        // status only tells whether the send ran.
        return Status{};
    };
    session.Start(
        kTestAlertWorkflow, run, std::move(values),
        {.post = std::move(post),
         .progress = [](const installer::ProgressStep&) {},
         .outcome =
             [report, show = std::move(show)](const WorkflowOutcome& outcome) {
                 // Needs no lock, as the session joins the worker before it reports the outcome.
                 show(AnswerOf(outcome.status ? *report : std::unexpected(outcome.status.error())));
             }});
}

}  // namespace orvella::ipc
