// A test alert as an installer window sends and tells it, whatever draws the window (the page in
// the web view on Linux, the native form on Windows): through the actions installed on the form's
// server, in the workflow session's one slot (so never beside an install or uninstall), and
// Orvella's answer as one sentence with the window's hint.
//
// Thread-safety: StartTestAlert runs on the window's (UI) thread, as the session does; the send
// runs on the session's worker; the answer is shown on the UI thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "installer/run_context.h"
#include "installer/test_alert.h"
#include "ipc/workflow_session.h"
#include "solarwinds/client.h"

namespace orvella::ipc {

// A test alert as a window sends it: through the installed actions on `server` (connected through
// the run's transport).
using TestAlertRun =
    std::function<Result<installer::TestReport>(const solarwinds::SolarWindsClient& server)>;

// The test alert through the installed trigger action, sent from this machine with the transport
// settings of `run` for Orvella (installer::OrvellaHttpsSettings); `run` must outlive it.
TestAlertRun SendThroughInstalledActions(installer::RunContext& run);

// Orvella's answer as a window tells it.
struct TestAlertAnswer {
    bool accepted = false;
    std::string text;                 // the answer's sentence, or why no request went out
    std::optional<std::string> hint;  // worded for the window
};

// The answer to the trigger request, or the failure's text and hint when the installed request
// could not be read, the form's values were refused or another workflow runs.
TestAlertAnswer AnswerOf(const Result<installer::TestReport>& report);

// The name under which a test alert runs in the session's one workflow slot.
inline constexpr std::string_view kTestAlertWorkflow = "test alert";

// Starts `send` in `session` on `values` (checked as a workflow's are) and returns at once; `show`
// gets the answer on the UI thread, through `post` (which may be called from any thread), or
// before StartTestAlert returns when the values or the start were refused.
void StartTestAlert(WorkflowSession& session, const TestAlertRun& send, FormValues values,
                    std::function<void(std::function<void()>)> post,
                    std::function<void(const TestAlertAnswer&)> show);

}  // namespace orvella::ipc
