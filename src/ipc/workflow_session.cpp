#include "ipc/workflow_session.h"

#include <utility>

#include "core/web_address.h"
#include "installer/progress_text.h"
#include "installer/summary.h"
#include "logging/log.h"
#include "settings/failure_hint.h"
#include "settings/setting_table.h"

namespace orvella::ipc {

Status InstallOnServer(const solarwinds::SolarWindsClient& server,
                       const installer::OrvellaTarget& target,
                       const installer::ProgressCallback& progress) {
    installer::WorkflowSummary summary;
    Status outcome = installer::Install(server, target, {.progress = progress}, summary);
    logging::Infof("%s", installer::FormatSummary(summary));
    return outcome;
}

Status UninstallFromServer(const solarwinds::SolarWindsClient& server,
                           const installer::OrvellaTarget&,
                           const installer::ProgressCallback& progress) {
    installer::WorkflowSummary summary;
    Status outcome = installer::Uninstall(server, {.progress = progress}, summary);
    logging::Infof("%s", installer::FormatSummary(summary));
    return outcome;
}

// Named by the form's labels. A window hands its fields over as they are: they are cleaned here,
// as on the command line.
Status CheckFormFields(FormValues& form) {
    return settings::CheckSettings([&form](const settings::Setting& setting) {
        return std::optional(settings::FormField(setting, form.server, form.target));
    });
}

namespace {

WorkflowOutcome outcomeOf(std::string_view workflow, Status status) {
    WorkflowOutcome outcome;
    outcome.workflow = workflow;
    outcome.status = std::move(status);
    if (!outcome.status) {
        const Error& error = outcome.status.error();
        outcome.hint = settings::HintFor(error, settings::Face::Window);
        if (error.cause == Cause::UntrustedCertificate) outcome.certificate = error.certificate;
    }
    return outcome;
}

}  // namespace

WorkflowSession::~WorkflowSession() {
    WaitForWorkflow();
}

// Refused while a workflow runs rather than held until it ends: the window offers the choice only
// beside the outcome of a run that has ended, so a call during a run is no choice the person just
// made.
bool WorkflowSession::TrustCertificate(const std::string& sha256) {
    if (!running_.empty()) {
        logging::Errorf(
            "The %s asked to trust a certificate while the %s is running; nothing trusted", asker_,
            running_);
        return false;
    }
    if (!offered_ || offered_->sha256 != sha256) {
        logging::Errorf(
            "The %s asked to trust a certificate that is not the one last shown; "
            "nothing trusted",
            asker_);
        return false;
    }
    trustedPem_ = offered_->pem;
    trustedAuthority_ = offeredAuthority_;
    logging::Infof("Trusting the certificate with SHA-256 %s for %s while the window is open",
                   sha256, trustedAuthority_);
    return true;
}

// The values are the caller's copy, taken on the UI thread: later edits of the form never reach
// the running workflow.
void WorkflowSession::Start(std::string_view workflow, const Workflow& run, FormValues values,
                            WorkflowReports reports) {
    if (!running_.empty()) {
        logging::Errorf("The %s asked to %s while the %s is running; not started", asker_, workflow,
                        running_);
        reports.outcome(outcomeOf(workflow, Fail(std::string(kWorkflowAlreadyRunning))));
        return;
    }
    if (Status checked = CheckFormFields(values); !checked) {
        reports.outcome(outcomeOf(workflow, checked));
        return;
    }
    serverAuthority_ = AuthorityOf(values.server.URL);
    solarwinds::SolarWindsClient client =
        !trustedPem_.empty() && serverAuthority_ == trustedAuthority_
            ? run_.ConnectTrusting(std::move(values.server), trustedPem_)
            : run_.Connect(std::move(values.server));
    running_ = workflow;
    {
        std::lock_guard lock(progressMutex_);
        progress_.clear();
    }
    // The window is still there when the worker's tasks run: it waits for the workflow before it
    // goes (WaitForWorkflow), and finish() ignores an outcome already taken.
    worker_ = std::thread([this, run, client = std::move(client), target = std::move(values.target),
                           reports = std::move(reports)] {
        installer::ProgressPacer progress(
            reports.progress, [this](const installer::ProgressStep& s) {
                std::lock_guard lock(progressMutex_);
                progress_ = installer::ProgressText(s.activity, s.done, s.total);
            });
        outcome_ = run(client, target, progress.Callback());
        progress.Finish();
        reports.post([this, report = reports.outcome] { finish(report); });
    });
}

std::string WorkflowSession::ProgressSoFar() {
    std::lock_guard lock(progressMutex_);
    return progress_.empty() ? std::string("nothing reported yet") : progress_;
}

// On the UI thread, after every progress step the workflow posted.
void WorkflowSession::finish(const std::function<void(const WorkflowOutcome&)>& report) {
    if (!worker_.joinable()) return;  // WaitForWorkflow has taken the outcome
    worker_.join();
    const std::string workflow = std::exchange(running_, {});
    if (!outcome_ && outcome_.error().certificate) {
        offered_ = outcome_.error().certificate;
        offeredAuthority_ = serverAuthority_;
    }
    report(outcomeOf(workflow, outcome_));
}

void WorkflowSession::WaitForWorkflow() {
    if (!worker_.joinable()) return;
    logging::Infof("The window was closed while the %s was running; waiting for it to end",
                   running_);
    worker_.join();
    if (outcome_) {
        logging::Infof("The %s has ended after the window was closed", running_);
    } else {
        logging::Errorf("The %s has ended after the window was closed: %s", running_,
                        outcome_.error().text);
    }
    running_.clear();
}

}  // namespace orvella::ipc
