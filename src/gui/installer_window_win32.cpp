// The window face on Windows: the installer's form as a native window (window/form_win32.h), its
// fields those of the settings table in the table's order and with the page's labels, its buttons
// answered by the workflow session and the test alert the page's bridge uses too
// (ipc/workflow_session.h, ipc/window_test_alert.h).
#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "gui/installer_window_win32.h"
#include "installer/progress_text.h"
#include "ipc/window_test_alert.h"
#include "ipc/workflow_session.h"
#include "logging/log.h"
#include "platform/console_win.h"
#include "settings/setting_table.h"
#include "window/form_win32.h"

namespace orvella::gui {
namespace {

// The page's texts (www/index.html, www/js/app.js).
constexpr const char* kTitle = "Orvella SolarWinds Installer";
constexpr const char* kInstalling = "Installing SolarWinds integration...";
constexpr const char* kUninstalling = "Uninstalling SolarWinds integration...";
constexpr const char* kInstalled = "SolarWinds integration successfully installed!";
constexpr const char* kUninstalled = "SolarWinds integration successfully uninstalled!";
constexpr const char* kSendingTestAlert = "Sending a test alert...";
constexpr const char* kAskUninstall =
    "Are you sure you want to UNINSTALL the Orvella SolarWinds integration?";

// The page's placeholders, masked fields and the fields it needs before its buttons take input.
struct FieldLook {
    std::string_view option;
    std::string_view cue;
    bool masked;
    bool required;
};
constexpr FieldLook kLooks[] = {
    {"sw_server_url", "https://127.0.0.1:17778", false, true},
    {"sw_username", "Username", false, true},
    {"sw_password", "Password", true, false},
    {"ov_app_key", "Orvella App Key", false, false},
    {"ov_api_token", "Orvella Auth Token", true, false},
    {"ov_api_url", ORVELLA_DEFAULT_API_URL, false, true},
};

window::FormDescription describeForm() {
    window::FormDescription form{.title = kTitle, .fields = {}};
    for (const settings::Setting& setting : settings::AllSettings()) {
        window::FormField field;
        field.label = std::string(setting.label) + ":";
        for (const FieldLook& look : kLooks) {
            if (look.option != setting.option) continue;
            field.cue = look.cue;
            field.masked = look.masked;
            field.required = look.required;
        }
        // The endpoint starts with its default, as on the page.
        if (setting.target == &installer::OrvellaTarget::OrvellaApiUrl)
            field.text = ORVELLA_DEFAULT_API_URL;
        form.fields.push_back(std::move(field));
    }
    return form;
}

class InstallerWindow {
  public:
    explicit InstallerWindow(installer::RunContext& run)
        : session_(run, "window"), sendTestAlert_(ipc::SendThroughInstalledActions(run)) {}
    InstallerWindow(const InstallerWindow&) = delete;
    InstallerWindow& operator=(const InstallerWindow&) = delete;

    bool Open() {
        form_ = window::Form::Create(
            describeForm(),
            {.install = [this] { start("install", kInstalling, ipc::InstallOnServer); },
             .uninstall = [this] { uninstall(); },
             .trustCertificate = [this] { trust(); },
             .sendTestAlert = [this] { sendTestAlert(); },
             .mayClose = [this] { return mayClose(); }});
        return form_ != nullptr;
    }

    void Run() {
        form_->Show();
        form_->Run();
        session_.WaitForWorkflow();
    }

  private:
    // The form's values as typed, in the settings table's order.
    ipc::FormValues typed() const {
        ipc::FormValues values;
        std::size_t index = 0;
        for (const settings::Setting& setting : settings::AllSettings()) {
            *settings::FormField(setting, values.server, values.target).value =
                form_->FieldText(index++);
        }
        return values;
    }

    void uninstall() {
        if (form_->Confirm(kAskUninstall))
            start("uninstall", kUninstalling, ipc::UninstallFromServer);
    }

    void start(std::string_view workflow, const char* startText, const ipc::Workflow& run) {
        lastStart_ = {std::string(workflow), startText, run};
        form_->ClearOutcome();
        form_->SetLocked(true);
        form_->ShowProgress(startText, 0, 0);
        window::Form& form = *form_;
        startedOn_ = typed();
        session_.Start(
            workflow, run, startedOn_,
            {.post = [&form](std::function<void()> task) { form.Post(std::move(task)); },
             .progress =
                 [&form](const installer::ProgressStep& step) {
                     form.Post([&form, step] {
                         form.ShowProgress(
                             installer::ProgressText(step.activity, step.done, step.total),
                             step.done, step.total);
                     });
                 },
             .outcome = [this](const ipc::WorkflowOutcome& outcome) { finish(outcome); }});
    }

    void finish(const ipc::WorkflowOutcome& outcome) {
        form_->SetLocked(false);
        if (outcome.status) {
            const bool installed = outcome.workflow == "install";
            form_->ShowOutcome(installed ? kInstalled : kUninstalled, "", false);
            if (installed) form_->OfferTestAlert();
            return;
        }
        form_->ShowOutcome(outcome.status.error().text, outcome.hint.value_or(""), true);
        offered_ = outcome.certificate;
        if (offered_) form_->ShowCertificate(offered_->sha256, offered_->subject);
    }

    // Offered only beside a successful install, before anything else started: it goes to the
    // server that install ran on, whatever the fields say now, as on the page. The answer shows
    // under the install's outcome, which stays.
    void sendTestAlert() {
        form_->SetLocked(true);
        form_->ShowOutcome(std::string(kInstalled) + "\r\n" + kSendingTestAlert, "", false);
        window::Form& form = *form_;
        ipc::StartTestAlert(
            session_, sendTestAlert_, startedOn_,
            [&form](std::function<void()> task) { form.Post(std::move(task)); },
            [&form](const ipc::TestAlertAnswer& answer) {
                form.SetLocked(false);
                form.ShowOutcome(std::string(kInstalled) + "\r\n" + answer.text,
                                 answer.hint.value_or(""), !answer.accepted);
            });
    }

    // Runs the workflow that met the certificate again, trusting exactly it.
    void trust() {
        if (!offered_ || !session_.TrustCertificate(offered_->sha256)) return;
        start(lastStart_.workflow, lastStart_.text, lastStart_.run);
    }

    // An idle window closes; a running workflow is ended only when the person says so, logged
    // with its progress as Ctrl-C on the console is, and the process ends as Ctrl-C ends it.
    bool mayClose() {
        if (session_.Running().empty()) return true;
        const std::string workflow = session_.Running();
        if (!form_->Confirm("The " + workflow + " is still running. Stop it and close the window?"))
            return false;
        if (session_.Running().empty()) return true;  // it ended while the question was open
        logging::Errorf("The %s was interrupted by the closing of its window; done so far: %s",
                        workflow, session_.ProgressSoFar());
        ::ExitProcess(platform::kControlCExitStatus);
    }

    struct Start {
        std::string workflow;
        const char* text = nullptr;
        ipc::Workflow run;
    };

    // The form outlives the session, which waits for a running workflow that posts to the form.
    std::unique_ptr<window::Form> form_;
    ipc::WorkflowSession session_;
    const ipc::TestAlertRun sendTestAlert_;
    Start lastStart_;
    ipc::FormValues startedOn_;  // the values the last workflow started with
    std::optional<PeerCertificate> offered_;
};

}  // namespace

bool RunNativeInstallerWindow(installer::RunContext& run, const std::function<void()>& whenMade) {
    InstallerWindow window(run);
    if (!window.Open()) return false;
    if (whenMade) whenMade();
    window.Run();
    return true;
}

}  // namespace orvella::gui
