#include "cmd/install.h"

#include <unistd.h>

#include <mutex>
#include <string>

#include "cli/fd_output.h"
#include "cli/progress_line.h"
#include "cli/prompt.h"
#include "cmd/interruption.h"
#include "cmd/outcome.h"
#include "cmd/server_options.h"
#include "cmd/workflow_display.h"
#include "installer/workflows.h"
#include "logging/log.h"
#include "platform/process.h"
#include "solarwinds/client.h"

namespace orvella::cmd {
namespace {

using solarwinds::SW;

// Bound to `replace`.
bool replaceActions = false;

void initInstallFlags(cli::Command& cmd) {
    AddServerFlags(cmd);
    cli::FlagSet& flags = cmd.Flags();
    flags.StringVar(SW.APIToken, "ov_api_token", 't', "", "Orvella API Token");
    cmd.MarkFlagRequired("ov_api_token");
    cli::SetFlagAsNotEmpty(flags, "ov_api_token");
    flags.StringVar(SW.AppKey, "ov_app_key", 'k', "", "Orvella App Key");
    cmd.MarkFlagRequired("ov_app_key");
    cli::SetFlagAsNotEmpty(flags, "ov_app_key");
    flags.StringVar(SW.OrvellaApiUrl, "ov_api_url", 'b', ORVELLA_DEFAULT_API_URL,
                    "Orvella API URL");
}

// Notices of the workflow's tasks, kept until the progress line is gone.
class Notices {
  public:
    installer::NoticeCallback Collector() {
        return [this](std::string_view text) {
            std::lock_guard lock(mutex_);
            lines_ += std::string(text) + (platform::IsTerminal(STDERR_FILENO) ? "\r\n" : "\n");
        };
    }
    // Writes them on standard error; the workflow has ended, so no task adds to them any more.
    void Print() const { cli::WriteAll(STDERR_FILENO, lines_); }

  private:
    std::mutex mutex_;
    std::string lines_;
};

int runInstall(cli::Command&, const cli::Args&) {
    logging::Infof("Installing Orvella SolarWinds integration...");
    InterruptionLog interruptions("install");
    cli::ProgressLine line;
    installer::ProgressPacer progress = PaceProgressOn(line, interruptions);
    Notices notices;
    installer::WorkflowSummary summary;
    Status outcome = installer::Install(
        SW,
        {.replace = replaceActions, .progress = progress.Callback(), .notice = notices.Collector()},
        summary);
    progress.Finish();
    line.Clear();
    notices.Print();
    return ReportWorkflowOutcome(outcome,
                                 {.failure = "Error Installing Orvella Integration",
                                  .success = "Orvella SolarWinds integration installed"},
                                 summary);
}

}  // namespace

cli::Command& InstallCommand() {
    static cli::Command install("install", "Install Orvella SolarWinds Integration");
    static bool built = false;
    if (!built) {
        built = true;
        install.Run = runInstall;
        initInstallFlags(install);
        InitProxyFlags(install);
        AddCertificateFlag(install);
        install.Flags().BoolVar(replaceActions, "replace", 0, false,
                                "Replace existing Orvella actions");
    }
    return install;
}

}  // namespace orvella::cmd
