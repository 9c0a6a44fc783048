#include "ipc/ipc.h"

#include <utility>

#include "installer/progress_pacer.h"
#include "installer/summary.h"
#include "installer/test_alert_text.h"
#include "installer/workflows.h"
#include "ipc/page_progress.h"
#include "logging/log.h"
#include "settings/failure_hint.h"
#include "settings/setting_table.h"
#include "settings/web_address.h"
#include "solarwinds/https_transport.h"
#include "window/script_literal.h"
#include "window/shell.h"

namespace orvella::ipc {
namespace {

// The installer's workflows. The page shows no summary: it goes to the log, as on the command line.
Status installOnServer(const solarwinds::SolarWindsClient& server,
                       const installer::OrvellaTarget& target,
                       const installer::ProgressCallback& progress) {
    installer::WorkflowSummary summary;
    Status outcome = installer::Install(server, target, {.progress = progress}, summary);
    logging::Infof("%s", installer::FormatSummary(summary));
    return outcome;
}

Status uninstallFromServer(const solarwinds::SolarWindsClient& server,
                           const installer::OrvellaTarget&,
                           const installer::ProgressCallback& progress) {
    installer::WorkflowSummary summary;
    Status outcome = installer::Uninstall(server, {.progress = progress}, summary);
    logging::Infof("%s", installer::FormatSummary(summary));
    return outcome;
}

}  // namespace

IPC::IPC(installer::RunContext& run)
    : InstallWorkflow(installOnServer),
      UninstallWorkflow(uninstallFromServer),
      TestAlert([&run](const solarwinds::SolarWindsClient& server) {
          solarwinds::HttpsTransport orvella(
              installer::OrvellaHttpsSettings(run.Https().Settings()));
          return installer::RunTestAlert({.server = &server}, orvella, false);
      }),
      run_(run) {}

IPC::~IPC() {
    WaitForWorkflow();
}

void IPC::TrustCertificate(const std::string& sha256) {
    if (!running_.empty() || !offered_ || offered_->sha256 != sha256) {
        logging::Errorf(
            "The page asked to trust a certificate that is not the one last shown; "
            "nothing trusted");
        return;
    }
    solarwinds::HttpsSettings settings = run_.Https().Settings();
    settings.trustedCertificateFile.clear();
    settings.trustedCertificatePem = offered_->pem;
    trusting_ = std::make_unique<solarwinds::HttpsTransport>(std::move(settings));
    trustedAuthority_ = offeredAuthority_;
    logging::Infof("Trusting the certificate with SHA-256 %s for %s while the window is open",
                   sha256, trustedAuthority_);
}

void IPC::Ready() {
    logging::Infof("Document is ready...");
    if (ReadyCallback) ReadyCallback();
}

// The page's text is logged as it is, never used as a format.
void IPC::Log(const std::string& message) {
    logging::LogFormat("debug", message);
}

void IPC::SaveConnectionDetails(const std::string& url, const std::string& username,
                                const std::string& password, const std::string& appkey,
                                const std::string& token, const std::string& orvellaApiUrl) {
    form_ =
        FormValues{.server = {.URL = url, .Username = username, .Password = password},
                   .target = {.AppKey = appkey, .APIToken = token, .OrvellaApiUrl = orvellaApiUrl}};
}

void IPC::Install() {
    start("install", InstallWorkflow);
}

void IPC::Uninstall() {
    start("uninstall", UninstallWorkflow);
}

void IPC::SendTestAlert() {
    if (!View) return;
    auto values = takeForm(kTestAlertWorkflow);
    if (!values) {
        View->Evaluate(TestAlertScript(std::unexpected(values.error())));
        return;
    }
    running_ = kTestAlertWorkflow;
    worker_ = std::thread([this, server = std::move(values->server)] {
        testAnswerScript_ = TestAlertScript(TestAlert(server));
        View->Dispatch([this] { finish(); });
    });
}

// A copy of the form's values for a workflow about to start, checked and connected through the
// run's transport (or the one that trusts the certificate the person chose for that server);
// refused while a workflow runs.
Result<FormValues> IPC::takeForm(std::string_view workflow) {
    if (!running_.empty()) {
        logging::Errorf("The page asked to %s while the %s is running; not started", workflow,
                        running_);
        return Fail(std::string(kWorkflowAlreadyRunning));
    }
    FormValues values = form_;
    if (Status checked = CheckFormFields(values); !checked) return std::unexpected(checked.error());
    serverAuthority_ = settings::AuthorityOf(values.server.URL);
    values.server = run_.Connect(std::move(values.server));
    if (trusting_ && serverAuthority_ == trustedAuthority_)
        values.server.transport = trusting_.get();
    return values;
}

// The form's values are copied here, on the UI thread: a later saveConnectionDetails replaces the
// bridge's, never what the running workflow reads.
void IPC::start(std::string_view workflow, const Workflow& run) {
    if (!View) return;  // no page to report to
    auto values = takeForm(workflow);
    if (!values) {
        View->Evaluate(CompletionScript(workflow, std::unexpected(values.error())));
        return;
    }
    running_ = workflow;
    // The page is still shown when the worker's tasks run: the window face waits for the workflow
    // before its window goes (WaitForWorkflow), and finish() ignores an outcome already taken.
    worker_ = std::thread([this, run, values = std::move(*values)] {
        installer::ProgressPacer progress(ShowProgressIn(*View));
        outcome_ = run(values.server, values.target, progress.Callback());
        progress.Finish();
        View->Dispatch([this] { finish(); });
    });
}

// On the UI thread, after every progress script the workflow queued.
void IPC::finish() {
    if (!worker_.joinable()) return;  // WaitForWorkflow has taken the outcome
    worker_.join();
    const std::string workflow = std::exchange(running_, {});
    if (workflow == kTestAlertWorkflow) {
        View->Evaluate(testAnswerScript_);
        return;
    }
    if (!outcome_ && outcome_.error().certificate) {
        offered_ = outcome_.error().certificate;
        offeredAuthority_ = serverAuthority_;
    }
    View->Evaluate(CompletionScript(workflow, outcome_));
}

void IPC::WaitForWorkflow() {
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

window::HostObject IPC::HostObject() {
    using Args = std::vector<std::string>;
    return {{
        {"ready", 0, [this](const Args&) { Ready(); }},
        {"log", 1, [this](const Args& a) { Log(a[0]); }},
        {"saveConnectionDetails", 6,
         [this](const Args& a) { SaveConnectionDetails(a[0], a[1], a[2], a[3], a[4], a[5]); }},
        {"install", 0, [this](const Args&) { Install(); }},
        {"uninstall", 0, [this](const Args&) { Uninstall(); }},
        {"trustCertificate", 1, [this](const Args& a) { TrustCertificate(a[0]); }},
        {"sendTestAlert", 0, [this](const Args&) { SendTestAlert(); }},
    }};
}

std::string CompletionScript(std::string_view workflow, const Status& outcome) {
    if (outcome) return std::string(workflow) + "Success()";
    const Error& error = outcome.error();
    std::string arguments = window::ScriptStringLiteral(error.text);
    std::optional<std::string> hint = settings::HintFor(error, settings::Face::Window);
    if (hint) arguments += ", " + window::ScriptStringLiteral(*hint);
    if (error.cause == Cause::UntrustedCertificate && error.certificate) {
        if (!hint) arguments += ", null";
        arguments += ", {sha256: " + window::ScriptStringLiteral(error.certificate->sha256) +
                     ", subject: " + window::ScriptStringLiteral(error.certificate->subject) + "}";
    }
    return std::string(workflow) + "Error(" + arguments + ")";
}

std::string TestAlertScript(const Result<installer::TestReport>& report) {
    bool accepted = false;
    std::string text;
    std::optional<std::string> hint;
    if (!report) {
        text = report.error().text;
        hint = settings::HintFor(report.error(), settings::Face::Window);
    } else if (!report->answers.empty()) {
        const installer::TestAnswer& answer = report->answers.front();
        accepted = answer.Accepted();
        text = installer::AnswerSentence(answer);
        hint =
            installer::AnswerHint(answer, settings::Face::Window, installer::TestForm::Installed);
    }
    return "testAlertAnswer(" + std::string(accepted ? "true" : "false") + ", " +
           window::ScriptStringLiteral(text) + ", " +
           (hint ? window::ScriptStringLiteral(*hint) : std::string("null")) + ")";
}

// Named by the form's labels. The page sends its fields as they are: they are cleaned here, as on
// the command line.
Status CheckFormFields(FormValues& form) {
    return settings::CheckSettings([&form](const settings::Setting& setting) {
        return std::optional(settings::FormField(setting, form.server, form.target));
    });
}

}  // namespace orvella::ipc
