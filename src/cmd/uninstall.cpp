#include "cmd/uninstall.h"

#include "cmd/outcome.h"
#include "cmd/server_options.h"
#include "installer/workflows.h"
#include "logging/log.h"

namespace orvella::cmd {
namespace {

void initUninstallFlags(cli::Command& cmd) {
    AddServerFlags(cmd);
}

int runUninstall(cli::Command&, const cli::Args&) {
    logging::Infof("Uninstalling Orvella SolarWinds integration...");
    return ReportOutcome(installer::Uninstall(),
                         {.failure = "Error Uninstalling Orvella Integration",
                          .success = "Orvella SolarWinds integration uninstalled"});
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
