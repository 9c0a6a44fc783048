#include "cmd/status.h"

#include <unistd.h>

#include "cli/fd_output.h"
#include "cli/prompt.h"
#include "cmd/outcome.h"
#include "cmd/server_options.h"
#include "cmd/status_output.h"
#include "logging/log.h"
#include "solarwinds/client.h"

namespace orvella::cmd {
namespace {

// Exit status of a check that found something missing or wrong; 1 stays "could not check".
constexpr int kNotComplete = 3;

// Bound to the status options. The Orvella settings are the command's own: binding them to
// solarwinds::SW would overwrite the endpoint default that install registered there.
installer::GivenSettings given;
bool printJson = false;

void addOptionalSetting(cli::Command& cmd, std::string& target, std::string name, char shorthand,
                        std::string usage) {
    cmd.Flags().StringVar(target, name, shorthand, "", std::move(usage));
    cli::SetFlagAsNotMandatory(cmd.Flags(), name);
}

void initStatusFlags(cli::Command& cmd) {
    AddServerFlags(cmd);
    addOptionalSetting(cmd, given.apiToken, "ov_api_token", 't',
                       "Orvella API Token (Not Mandatory)");
    addOptionalSetting(cmd, given.appKey, "ov_app_key", 'k', "Orvella App Key (Not Mandatory)");
    addOptionalSetting(cmd, given.apiUrl, "ov_api_url", 'b', "Orvella API URL (Not Mandatory)");
    cmd.Flags().BoolVar(printJson, "json", 0, false, "Print the status as JSON");
}

int runStatus(cli::Command&, const cli::Args&) {
    logging::Infof("Checking Orvella SolarWinds integration...");
    auto status = installer::CheckIntegration(solarwinds::SW, given);
    if (!status) {
        return ReportOutcome(std::unexpected(status.error()),
                             {.failure = "Error Checking Orvella Integration", .success = ""});
    }
    for (const auto& problem : status->Problems()) logging::Infof("%s", problem);
    logging::Infof("%s", StatusVerdict(*status));
    if (printJson) {
        // A percent-decoded token tail need not be UTF-8: such bytes are shown as U+FFFD rather
        // than failing the report.
        auto text = StatusJson(*status).dump(2, ' ', false,
                                             nlohmann::ordered_json::error_handler_t::replace);
        cli::WriteAll(STDOUT_FILENO, text + "\n");
    } else {
        cli::WriteAll(STDOUT_FILENO, StatusTable(*status));
    }
    return status->Problems().empty() ? 0 : kNotComplete;
}

}  // namespace

cli::Command& StatusCommand() {
    static cli::Command status("status", "Show Orvella SolarWinds Integration status");
    static bool built = false;
    if (!built) {
        built = true;
        status.Run = runStatus;
        initStatusFlags(status);
        InitProxyFlags(status);
        AddCertificateFlag(status);
    }
    return status;
}

}  // namespace orvella::cmd
