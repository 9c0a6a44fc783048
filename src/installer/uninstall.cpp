// The uninstall workflow: deletes every action of either title, one request after another.
#include <algorithm>
#include <chrono>

#include "installer/steps.h"
#include "installer/workflows.h"
#include "logging/log.h"

namespace orvella::installer {
namespace {

// A deletion failed: it did what it should when the title no longer lists the action, because
// another run (an uninstall or an install's clean-up) removed it first.
bool alreadyGone(const solarwinds::SolarWindsClient& client, std::string_view title,
                 const std::string& uri) {
    auto found = client.GetActionsByTitle(std::string(title));
    return found && std::none_of(found->Results.begin(), found->Results.end(),
                                 [&uri](const auto& row) { return row.URI == uri; });
}

Status removeTitled(const solarwinds::SolarWindsClient& client, std::string_view title,
                    SummaryTally& tally, const WorkflowProgress& progress) {
    auto found = client.GetActionsByTitle(std::string(title));
    if (!found) return std::unexpected(found.error());
    std::size_t done = 0;
    for (const auto& action : found->Results) {
        if (auto deleted = client.DeleteResource(action.URI); deleted) {
            ++tally.actionsRemoved;
        } else if (!alreadyGone(client, title, action.URI)) {
            return deleted;
        }
        progress.Count("Removing actions", ++done, found->Results.size());
    }
    return {};
}

}  // namespace

Status Uninstall(const solarwinds::SolarWindsClient& client, const UninstallOptions& options,
                 WorkflowSummary& summary) {
    const auto started = std::chrono::steady_clock::now();
    SummaryTally tally;
    const WorkflowProgress progress(options.progress);
    logging::Debugf("Uninstalling solarwinds integration...");
    progress.Show("Removing actions");
    Status outcome;
    for (std::string_view title : {kTriggerActionTitle, kResetActionTitle}) {
        outcome = removeTitled(client, title, tally, progress);
        if (!outcome) break;
    }
    summary = tally.Snapshot(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started));
    return outcome;
}

Status Uninstall(const solarwinds::SolarWindsClient& client) {
    WorkflowSummary summary;
    return Uninstall(client, {}, summary);
}

}  // namespace orvella::installer
