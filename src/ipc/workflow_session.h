// What an installer window decides about its workflows, whatever draws it (the page in the web view
// on Linux, the native form on Windows): which workflow a button starts and on which settings
// (the form's values as the shared checks leave them), that one runs at a time and off the
// window's thread, which certificate a "Trust this certificate" may trust and for which server,
// and what the person is told at the end (the outcome, the window's hint, the certificate shown).
//
// Thread-safety: every member runs on the window's (UI) thread, except where a callback says
// otherwise. The workflow runs on a thread of its own on a copy of the values it was started
// with; its outcome reaches the UI thread through the Post function it was given.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/error.h"
#include "installer/orvella_target.h"
#include "installer/progress_pacer.h"
#include "installer/run_context.h"
#include "installer/workflows.h"
#include "solarwinds/client.h"
#include "solarwinds/server.h"

namespace orvella::ipc {

// One workflow as a window runs it: on `server` (connected through the run's transport) and
// `target`, reporting to `progress`.
using Workflow = std::function<Status(const solarwinds::SolarWindsClient& server,
                                      const installer::OrvellaTarget& target,
                                      const installer::ProgressCallback& progress)>;

// The installer's workflows as a window runs them; the summary goes to the log, as the window
// shows none.
Status InstallOnServer(const solarwinds::SolarWindsClient& server,
                       const installer::OrvellaTarget& target,
                       const installer::ProgressCallback& progress);
Status UninstallFromServer(const solarwinds::SolarWindsClient& server,
                           const installer::OrvellaTarget& target,
                           const installer::ProgressCallback& progress);

// The form's values as the person typed them: the SWIS server's address and credentials and the
// Orvella target.
struct FormValues {
    solarwinds::SolarWindsServer server;
    installer::OrvellaTarget target;
};

// The form's values before a workflow runs, with the checks of settings/setting_table.h over
// every field: valid UTF-8, no "${" in the app key, token or endpoint, the server address and the
// endpoint plain http(s) addresses (reduced to the base URL and the normal endpoint in
// `form`), the token and app key without blanks or line ends around them. Messages name the
// field by its label.
Status CheckFormFields(FormValues& form);

// The error text of a start refused because a workflow is already running.
inline constexpr std::string_view kWorkflowAlreadyRunning =
    "An install or uninstall is already running; wait for it to finish";

// How a workflow ended, as the window tells the person.
struct WorkflowOutcome {
    std::string workflow;  // "install" or "uninstall"
    Status status;
    // For a failure: the hint worded for the window (settings/failure_hint.h), when the cause is
    // known, and the certificate the server presented when it was not trusted.
    std::optional<std::string> hint;
    std::optional<PeerCertificate> certificate;
};

// Where a running workflow reports to. `post` hands a task to the UI thread and may be called
// from any thread; `progress` is called on the workflow's threads (one step at a time, in order,
// paced by installer/progress_pacer.h); `outcome` runs on the UI thread.
struct WorkflowReports {
    std::function<void(std::function<void()>)> post;
    installer::ProgressPacer::Show progress;
    std::function<void(const WorkflowOutcome&)> outcome;
};

class WorkflowSession {
  public:
    // Runs its workflows on clients `run` connects; `run` must outlive the session. `asker` is how
    // the log names what asks for a workflow ("page", "window").
    WorkflowSession(installer::RunContext& run, std::string_view asker)
        : run_(run), asker_(asker) {}
    // Waits for a workflow still running (see WaitForWorkflow).
    ~WorkflowSession();
    WorkflowSession(const WorkflowSession&) = delete;
    WorkflowSession& operator=(const WorkflowSession&) = delete;

    // Checks `values` (CheckFormFields) and starts `run` on them as `workflow` ("install"),
    // returning at once; the outcome is reported once the workflow has ended, after its last
    // progress step. Values that fail the checks, and a start while a workflow runs (also
    // logged), are reported at once, before Start returns, with nothing sent.
    void Start(std::string_view workflow, const Workflow& run, FormValues values,
               WorkflowReports reports);

    // The person chose "Trust this certificate" beside a failure: from now on, while this object
    // lives, workflows on the host and port where the server presented that certificate trust
    // exactly it (and nothing else, and no host name is compared); nothing is stored. Only the
    // certificate of the last failure is taken, named by its SHA-256 fingerprint as shown;
    // anything else, or a call while a workflow runs, is logged and ignored (false).
    bool TrustCertificate(const std::string& sha256);

    // "install" or "uninstall" while a workflow runs (until its outcome has been reported), empty
    // otherwise.
    const std::string& Running() const { return running_; }

    // The latest progress of the running (or last) workflow in the progress line's words
    // ("Assigning actions: 1234/3000"), or "nothing reported yet". Any thread.
    std::string ProgressSoFar();

    // Waits until a workflow still running has ended and logs its outcome, which no window will
    // show. A window calls it once its event loop has ended, so that the process never ends in
    // the middle of a workflow it did not mean to stop.
    void WaitForWorkflow();

  private:
    void finish(const std::function<void(const WorkflowOutcome&)>& report);

    installer::RunContext& run_;
    const std::string asker_;
    std::string running_;
    std::thread worker_;
    // Written by the worker before it hands over to the UI thread, read there after joining it.
    Status outcome_;
    std::mutex progressMutex_;
    std::string progress_;  // guarded by progressMutex_
    // "host:port" of the running (or last) workflow's server.
    std::string serverAuthority_;
    // The untrusted certificate of the last failure, and where it was met.
    std::optional<PeerCertificate> offered_;
    std::string offeredAuthority_;
    // The certificate the person chose to trust (PEM; empty when none), and where it applies: the
    // run context connects through a transport that trusts it alone.
    std::string trustedPem_;
    std::string trustedAuthority_;
};

}  // namespace orvella::ipc
