#include "cmd/install.h"

#include "cli/progress_line.h"
#include "cli/prompt.h"
#include "cmd/interruption.h"
#include "cmd/outcome.h"
#include "cmd/server_options.h"
#include "cmd/workflow_display.h"
#include "installer/workflows.h"
#include "logging/log.h"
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

int runInstall(cli::Command&, const cli::Args&) {
    logging::Infof("Installing Orvella SolarWinds integration...");
    InterruptionLog interruptions("install");
    cli::ProgressLine progress;
    installer::WorkflowSummary summary;
    Status outcome = installer::Install(
        SW, {.replace = replaceActions, .progress = DrawProgressOn(progress)}, summary);
    progress.Clear();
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
