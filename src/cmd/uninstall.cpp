#include "cmd/uninstall.h"

#include "cli/progress_line.h"
#include "cmd/interruption.h"
#include "cmd/outcome.h"
#include "cmd/server_options.h"
#include "cmd/workflow_display.h"
#include "installer/workflows.h"
#include "logging/log.h"
#include "solarwinds/client.h"

namespace orvella::cmd {
namespace {

void initUninstallFlags(cli::Command& cmd) {
    AddServerFlags(cmd);
}

int runUninstall(cli::Command&, const cli::Args&) {
    logging::Infof("Uninstalling Orvella SolarWinds integration...");
    InterruptionLog interruptions("uninstall");
    cli::ProgressLine line;
    installer::ProgressPacer progress = PaceProgressOn(line, interruptions);
    installer::WorkflowSummary summary;
    Status outcome =
        installer::Uninstall(solarwinds::SW, {.progress = progress.Callback()}, summary);
    progress.Finish();
    line.Clear();
    return ReportWorkflowOutcome(outcome,
                                 {.failure = "Error Uninstalling Orvella Integration",
                                  .success = "Orvella SolarWinds integration uninstalled"},
                                 summary);
}

}  // namespace

cli::Command& UninstallCommand() {
    static cli::Command uninstall("uninstall", "Uninstall Orvella SolarWinds Integration");
    static bool built = false;
    if (!built) {
        built = true;
        uninstall.Run = runUninstall;
        initUninstallFlags(uninstall);
        InitProxyFlags(uninstall);
        AddCertificateFlag(uninstall);
    }
    return uninstall;
}

}  // namespace orvella::cmd
