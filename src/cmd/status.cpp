#include "cmd/status.h"

#include <string>

#include "cli/prompt.h"
#include "cmd/outcome.h"
#include "cmd/server_options.h"
#include "cmd/status_output.h"
#include "logging/log.h"
#include "platform/descriptors.h"
#include "platform/fd_output.h"

namespace orvella::cmd {
namespace {

// Exit status of a check that found something missing or wrong; 1 stays "could not check".
constexpr int kNotComplete = 3;
// The deliveries of the last day, when `since` is not given.
constexpr std::string_view kDefaultWindow = "24h";

void addOptionalSetting(cli::Command& cmd, std::string& target, std::string name, char shorthand,
                        std::string usage) {
    cmd.Flags().StringVar(target, name, shorthand, "", std::move(usage));
    cli::SetFlagAsNotMandatory(cmd.Flags(), name);
}

}  // namespace

StatusCommand::StatusCommand(cli::Command& command) {
    AddServerFlags(command, server_);
    addOptionalSetting(command, given_.APIToken, "ov_api_token", 't',
                       "Orvella API Token (Not Mandatory)");
    addOptionalSetting(command, given_.AppKey, "ov_app_key", 'k',
                       "Orvella App Key (Not Mandatory)");
    addOptionalSetting(command, given_.OrvellaApiUrl, "ov_api_url", 'b',
                       "Orvella API URL (Not Mandatory)");
    command.Flags().BoolVar(printJson_, "json", 0, false, "Print the status as JSON");
    addOptionalSetting(command, since_, "since", 0,
                       "Deliveries recorded since: 30m, 12h, 7d (Not Mandatory)");
    AddProxyAndCertificateFlags(command, server_);
}

int StatusCommand::Run(installer::RunContext& run) {
    auto window = installer::ParseHistoryWindow(since_.empty() ? kDefaultWindow : since_);
    if (!window) {
        // Refused like any other value, before a request is sent.
        constexpr std::string_view refusal =
            "'since' must be a whole number of minutes, hours or days, such as 30m, 12h or 7d, "
            "of at most 365 days";
        logging::Errorf("%s", std::string(refusal));
        platform::WriteAll(platform::kStandardError, "Error: " + std::string(refusal) + "\n");
        return 1;
    }
    logging::Infof("Checking Orvella SolarWinds integration...");
    auto status = installer::CheckIntegration(run.Connect(server_.connection), given_, *window);
    if (!status) {
        return ReportOutcome(std::unexpected(status.error()),
                             {.failure = "Error Checking Orvella Integration", .success = ""});
    }
    for (const auto& problem : status->Problems()) logging::Infof("%s", problem);
    if (!status->deliveriesUnread.empty())
        logging::Infof("Deliveries could not be read: %s", status->deliveriesUnread);
    logging::Infof("%s", StatusVerdict(*status));
    std::string report;
    if (printJson_) {
        // A percent-decoded token tail need not be UTF-8: such bytes are shown as U+FFFD rather
        // than failing the report.
        report = StatusJson(*status).dump(2, ' ', false,
                                          nlohmann::ordered_json::error_handler_t::replace) +
                 "\n";
    } else {
        report = StatusTable(*status);
    }
    if (!WriteResult(report)) return 1;
    return status->Problems().empty() ? 0 : kNotComplete;
}

}  // namespace orvella::cmd
