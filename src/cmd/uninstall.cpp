/*
 * Runs the uninstall workflow on the server the options name, showing its progress and then its
 * outcome.
 */
#include "cmd/uninstall.h"

#include "cli/progress_line.h"
#include "cmd/interruption.h"
#include "cmd/outcome.h"
#include "cmd/workflow_display.h"
#include "installer/workflows.h"
#include "logging/log.h"

namespace orvella::cmd {

UninstallCommand::UninstallCommand(cli::Command& command) {
    AddServerFlags(command, server_);
    AddProxyAndCertificateFlags(command, server_);
}

int UninstallCommand::Run(installer::RunContext& run) {
    logging::Infof("Uninstalling Orvella SolarWinds integration...");
    InterruptionLog interruptions("uninstall");
    cli::ProgressLine line;
    // Declared after `line` and `interruptions`, which its callbacks hold by reference, so that it
    // is destroyed before them.
    installer::ProgressPacer progress = PaceProgressOn(line, interruptions);
    installer::WorkflowSummary summary;
    Status outcome = installer::Uninstall(run.Connect(server_.connection),
                                          {.progress = progress.Callback()}, summary);
    // The pacer is finished before the line is cleared, so that no later step is drawn over the
    // outcome. The summary is passed on even when the workflow failed, as it tells what was done
    // until then.
    progress.Finish();
    line.Clear();
    return ReportWorkflowOutcome(outcome,
                                 {.failure = "Error Uninstalling Orvella Integration",
                                  .success = "Orvella SolarWinds integration uninstalled"},
                                 summary);
}

}  // namespace orvella::cmd
