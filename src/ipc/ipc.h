// The page–host bridge: the host object bound into the installer page as "ipc". The page reports
// that it is ready, logs, hands over the connection details and starts the workflows; the host
// answers a workflow with its progress and then one of the page's completion functions.
//
// Thread-safety: every member runs on the UI (main) thread; the window shell delivers the page's
// calls there one at a time, in the order the page made them. A workflow runs on a thread of its
// own, so that the window keeps drawing and answering meanwhile: it works on a copy of the form's
// values taken when it starts, hands its progress and its outcome to the UI thread through the
// view's Dispatch, and only one runs at a time.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "installer/orvella_target.h"
#include "installer/run_context.h"
#include "installer/test_alert.h"
#include "installer/workflows.h"
#include "ipc/window_test_alert.h"
#include "ipc/workflow_session.h"
#include "solarwinds/client.h"
#include "window/binding.h"

namespace orvella::window {
class Shell;
}

namespace orvella::ipc {

class IPC {
  public:
    window::Shell* View = nullptr;        // runs the page's scripts; not owned; set before binding
    std::function<void()> ReadyCallback;  // may be empty
    // What install and uninstall run: the installer's workflows; tests put their own.
    Workflow InstallWorkflow;
    Workflow UninstallWorkflow;
    // What sendTestAlert runs: the test alert through the installed trigger action, sent from this
    // machine; tests put their own.
    TestAlertRun TestAlert;

    // Runs its workflows through `run`'s transport; `run` must outlive the bridge.
    explicit IPC(installer::RunContext& run);
    // Waits for a workflow still running (see WaitForWorkflow).
    ~IPC();
    IPC(const IPC&) = delete;
    IPC& operator=(const IPC&) = delete;

    void SetView(window::Shell* view) { View = view; }
    void SetReadyCallback(std::function<void()> callback) { ReadyCallback = std::move(callback); }

    // Page-facing methods (the page names them with a lower-case first letter).
    void Ready();
    void Log(const std::string& message);
    void SaveConnectionDetails(const std::string& url, const std::string& username,
                               const std::string& password, const std::string& appkey,
                               const std::string& token, const std::string& orvellaApiUrl);
    // Replaces the form's values as a whole.
    // Check the form's values (CheckFormFields) on a copy of them, start the workflow on that copy
    // and return at once. The page sees its progress through setProgress and its outcome
    // through the completion function, both run on the UI thread. Values that fail the checks are
    // answered with the error completion at once, as is a start while a workflow runs, which is
    // also logged.
    void Install();
    void Uninstall();
    // Sends a test alert through the actions installed on the form's server (the page offers it
    // after a successful install), beside the window as a workflow runs, and answers the page with
    // testAlertAnswer (TestAlertScript). Refused as a workflow start is while one runs.
    void SendTestAlert();
    // The person chose "Trust this certificate" beside a failure: from now on, while this object
    // lives, workflows on the host and port where the server presented that certificate trust
    // exactly it (and nothing else, and no host name is compared); nothing is stored. Only the
    // certificate of the last failure is taken, named by its SHA-256 fingerprint as the page
    // showed it; anything else, or a call while a workflow runs, is logged and ignored.
    void TrustCertificate(const std::string& sha256);

    // Waits until a workflow still running has ended and logs its outcome, which no page will
    // show. The window face calls it once its event loop has ended (the window was closed), so
    // that the process never ends in the middle of a workflow.
    void WaitForWorkflow();

    // The page-facing methods as a host object for window::Shell::Bind; it refers to this object,
    // which must outlive the binding.
    window::HostObject HostObject();

    const FormValues& Form() const { return form_; }

  private:
    void start(std::string_view workflow, const Workflow& run);

    // UI thread only: written by the page, copied by each workflow when it starts.
    FormValues form_;
    // Which workflows run, on what, and what the page is told at their end.
    WorkflowSession session_;
};

// The script that reports a workflow's outcome to the page: "<workflow>Success()", or
// "<workflow>Error('<text>')" with the error's text as an escaped script string literal, followed
// by the window's hint of settings/failure_hint.h as a second literal when the failure's cause is
// known, and for an untrusted certificate the server presented, a third argument
// {sha256: '<fingerprint>', subject: '<subject>'}.
std::string CompletionScript(std::string_view workflow, const Status& outcome);

// The script that shows a test alert's answer on the page: "testAlertAnswer(<accepted>, '<text>',
// '<hint>')" with the answer's sentence (or the failure's text, when the installed request could
// not be read or the form's values were refused) and the window's hint, or null for none, as
// escaped script string literals.
std::string TestAlertScript(const TestAlertAnswer& answer);

}  // namespace orvella::ipc
