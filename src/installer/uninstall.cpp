// The uninstall workflow: deletes every action of either title, one request after another.
#include <algorithm>
#include <chrono>

#include <fmt/format.h>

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

// "Uninstalled" is said only of actions that are gone: a server may answer a deletion as done
// and keep the row. The title is looked up once more after its deletions; any action deleted that
// it still lists fails the run.
Status confirmGone(const solarwinds::SolarWindsClient& client, std::string_view title,
                   const std::vector<solarwinds::GetActionsResponseItem>& deleted) {
    auto now = titledNow(client, title);
    if (!now) return std::unexpected(now.error());
    for (const auto& action : deleted) {
        if (std::find(now->begin(), now->end(), action.URI) == now->end()) continue;
        std::string text = fmt::format(
            "{} is still on the SolarWinds server after its deletion was answered as done", title);
        logging::Errorf("%s", text);
        return Fail(text);
    }
    return {};
}

Status removeTitled(const solarwinds::SolarWindsClient& client, std::string_view title,
                    SummaryTally& tally, const WorkflowProgress& progress) {
    auto found = client.GetActionsByTitle(std::string(title));
    if (!found) return std::unexpected(found.error());
    if (found->Results.empty()) return {};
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
    return confirmGone(client, title, found->Results);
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
