// The uninstall workflow: deletes every action of either title, one request after another.
#include <chrono>

#include "installer/action_kinds.h"
#include "installer/removal.h"
#include "installer/workflow_run.h"
#include "installer/workflows.h"
#include "logging/log.h"

namespace orvella::installer {
namespace {

// The URIs of the actions titled `title` now.
Result<std::vector<std::string>> titledNow(const solarwinds::SolarWindsClient& client,
                                           std::string_view title) {
    auto found = client.GetActionsByTitle(std::string(title));
    if (!found) return std::unexpected(found.error());
    std::vector<std::string> uris;
    for (const auto& row : found->Results) uris.push_back(row.URI);
    return uris;
}

Status removeTitled(const solarwinds::SolarWindsClient& client, std::string_view title,
                    SummaryTally& tally, const WorkflowProgress& progress) {
    auto found = client.GetActionsByTitle(std::string(title));
    if (!found) return std::unexpected(found.error());
    std::size_t done = 0;
    for (const auto& action : found->Results) {
        // A deletion that failed did what it should when the title no longer lists the action:
        // another run (an uninstall or an install's clean-up) removed it first.
        auto deleted =
            deleteEach(client, {action.URI}, [&client, title] { return titledNow(client, title); });
        if (!deleted) return std::unexpected(deleted.error());
        tally.actionsRemoved += *deleted;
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
