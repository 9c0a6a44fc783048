/*
 * Passes the installer page's calls on to the workflow session and answers with scripts the page
 * evaluates. The connection details the page saves stay in form_ until an install, uninstall or
 * test alert hands the session a copy, so they must be saved before the start they are meant for.
 * Progress and a worker's end reach the page through the view's Dispatch, while outcomes are
 * evaluated directly, being reported on the UI thread already. Without a view nothing starts.
 */
#include "ipc/ipc.h"

#include <utility>

#include "ipc/page_progress.h"
#include "logging/log.h"
#include "settings/failure_hint.h"
#include "window/script_literal.h"
#include "window/shell.h"

namespace orvella::ipc {

IPC::IPC(installer::RunContext& run)
    : InstallWorkflow(InstallOnServer),
      UninstallWorkflow(UninstallFromServer),
      TestAlert(SendThroughInstalledActions(run)),
      session_(run, "page") {}

// Returns at once when the window has already waited, since the session then has no thread left to
// join.
IPC::~IPC() {
    WaitForWorkflow();
}

void IPC::TrustCertificate(const std::string& sha256) {
    session_.TrustCertificate(sha256);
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
    // Nothing is checked here: the session checks and cleans its own copy at each start, so form_
    // keeps what was typed.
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
    window::Shell& view = *View;
    StartTestAlert(
        session_, TestAlert, form_,
        [&view](std::function<void()> task) { view.Dispatch(std::move(task)); },
        [&view](const TestAlertAnswer& answer) { view.Evaluate(TestAlertScript(answer)); });
}

// The form's values are copied here, on the UI thread: a later saveConnectionDetails replaces the
// bridge's, never what the running workflow reads.
void IPC::start(std::string_view workflow, const Workflow& run) {
    if (!View) return;  // no page to report to
    // The callbacks hold the shell itself, not View, so a later SetView does not redirect a
    // running workflow's reports; the shell must outlive them.
    window::Shell& view = *View;
    session_.Start(workflow, run, form_,
                   {.post = [&view](std::function<void()> task) { view.Dispatch(std::move(task)); },
                    .progress = ShowProgressIn(view),
                    .outcome =
                        [&view](const WorkflowOutcome& outcome) {
                            // A refused start also comes through here, before start returns.
                            view.Evaluate(CompletionScript(outcome.workflow, outcome.status));
                        }});
}

void IPC::WaitForWorkflow() {
    session_.WaitForWorkflow();
}

window::HostObject IPC::HostObject() {
    using Args = std::vector<std::string>;
    // The number is the argument count and must cover the highest index the handler reads, which
    // it does not check itself: a[5] needs 6.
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
        // Keeps the certificate in third place when there is no hint: installError('<text>', null,
        // {sha256: ...}).
        if (!hint) arguments += ", null";
        arguments += ", {sha256: " + window::ScriptStringLiteral(error.certificate->sha256) +
                     ", subject: " + window::ScriptStringLiteral(error.certificate->subject) + "}";
    }
    // The workflow's name goes in unescaped as part of a function name, so it must be a plain
    // identifier; "test alert" would not do and has TestAlertScript instead.
    return std::string(workflow) + "Error(" + arguments + ")";
}

std::string TestAlertScript(const TestAlertAnswer& answer) {
    return "testAlertAnswer(" + std::string(answer.accepted ? "true" : "false") + ", " +
           window::ScriptStringLiteral(answer.text) + ", " +
           (answer.hint ? window::ScriptStringLiteral(*answer.hint) : std::string("null")) + ")";
}

}  // namespace orvella::ipc
