// The properties of one action: creating them, completing an action found incomplete, writing back
// values that are not this tool's, and removing repeated ones that two installers completing the
// same action at once may leave.
#include <algorithm>

#include "core/case_folding.h"
#include "installer/action_check.h"
#include "installer/alert_actions.h"
#include "installer/assignments.h"
#include "installer/property_completion.h"
#include "installer/removal.h"
#include "logging/log.h"

namespace orvella::installer {
namespace {

using solarwinds::ActionPropertyRow;

bool hasProperty(const std::vector<ActionPropertyRow>& rows, std::string_view name) {
    return std::any_of(rows.begin(), rows.end(), [name](const ActionPropertyRow& row) {
        return EqualIgnoringAsciiCase(row.PropertyName, name);
    });
}

// A creation that failed is no failure when the property is there now: someone else made it.
// True when this call made it.
Result<bool> createUnlessMadeMeanwhile(const WorkflowRun& run, std::int64_t actionId,
                                       const ActionProperty& property) {
    auto created = run.client.CreateActionProperty(actionId, property.name, property.value);
    if (created) {
        ++run.tally.propertiesCreated;
        return true;
    }
    auto now = run.client.GetActionProperties(actionId);
    if (now && hasProperty(now->Results, property.name)) return false;
    return std::unexpected(created.error());
}

// The rows after the first of each name, except those that share the first one's URI: a server
// that addresses a property by its action and name cannot delete one of them alone.
std::vector<std::string> repeatedRows(const std::vector<ActionPropertyRow>& rows) {
    std::vector<std::string> uris;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (std::size_t first = 0; first < i; ++first) {
            if (!EqualIgnoringAsciiCase(rows[first].PropertyName, rows[i].PropertyName)) continue;
            if (rows[i].URI != rows[first].URI) uris.push_back(rows[i].URI);
            break;
        }
    }
    return uris;
}

// The first row of `name`, as the judge reads it.
const ActionPropertyRow* firstNamed(const std::vector<ActionPropertyRow>& rows,
                                    std::string_view name) {
    auto row = std::ranges::find_if(rows, [name](const ActionPropertyRow& r) {
        return EqualIgnoringAsciiCase(r.PropertyName, name);
    });
    return row == rows.end() ? nullptr : &*row;
}

struct Rewrite {
    const ActionPropertyRow* row;
    std::string value;
};

// The fixed values that differ, and the URL and body rebuilt from what they carry when only
// their line ends are not this tool's: nothing the user set is changed.
std::vector<Rewrite> rewritesOf(const std::vector<ActionPropertyRow>& rows, bool reset) {
    std::vector<Rewrite> rewrites;
    for (const PropertyDefinition& property : kActionProperties) {
        if (property.source != PropertySource::Fixed) continue;
        const ActionPropertyRow* row = firstNamed(rows, property.name);
        if (row && row->PropertyValue != property.fixedValue)
            rewrites.push_back({row, std::string(property.fixedValue)});
    }
    ActionContents contents = ReadActionContents(rows, reset);
    if (contents.urlLineEnds) {
        rewrites.push_back({firstNamed(rows, kRequestUrlProperty),
                            RequestUrl(*contents.endpoint, *contents.token)});
    }
    if (contents.bodyLineEnds) {
        rewrites.push_back({firstNamed(rows, kRequestBodyProperty),
                            RequestBody(solarwinds::JsonStringContent(*contents.appKey), reset)});
    }
    return rewrites;
}

}  // namespace

Result<std::size_t> rewriteProperties(const WorkflowRun& run, std::string_view title, bool reset,
                                      const std::vector<ActionPropertyRow>& properties) {
    std::size_t written = 0;
    for (const auto& rewrite : rewritesOf(properties, reset)) {
        auto updated = run.client.UpdateActionProperty(rewrite.row->URI, rewrite.value);
        if (!updated) return std::unexpected(updated.error());
        logging::Infof("%s: %s did not hold this tool's value and was written back",
                       std::string(title), rewrite.row->PropertyName);
        ++run.tally.propertiesRewritten;
        ++written;
    }
    return written;
}

Result<std::size_t> createProperties(const WorkflowRun& run, std::int64_t actionId,
                                     const std::vector<ActionProperty>& properties) {
    std::size_t created = 0;
    for (const auto& property : properties) {
        auto made = createUnlessMadeMeanwhile(run, actionId, property);
        if (!made) return std::unexpected(made.error());
        created += *made ? 1 : 0;
    }
    return created;
}

Result<std::size_t> completeProperties(const WorkflowRun& run, std::int64_t actionId, bool reset,
                                       const std::vector<ActionPropertyRow>& existing) {
    std::vector<ActionProperty> missing;
    for (auto& property : ActionProperties(run.target, reset)) {
        if (!hasProperty(existing, property.name)) missing.push_back(std::move(property));
    }
    return createProperties(run, actionId, missing);
}

Result<std::size_t> removeDuplicateProperties(const WorkflowRun& run, std::int64_t actionId) {
    awaitUnansweredCreations(run);
    auto rows = run.client.GetActionProperties(actionId);
    if (!rows) return std::unexpected(rows.error());
    std::vector<std::string> repeated = repeatedRows(rows->Results);
    if (repeated.empty()) return 0;
    auto listNow = [&run, actionId]() -> Result<std::vector<std::string>> {
        auto now = run.client.GetActionProperties(actionId);
        if (!now) return std::unexpected(now.error());
        std::vector<std::string> uris;
        for (const auto& row : now->Results) uris.push_back(row.URI);
        return uris;
    };
    auto deleted = deleteEach(run.client, repeated, listNow);
    if (!deleted) return std::unexpected(deleted.error());
    run.tally.propertiesRemoved += *deleted;
    return *deleted;
}

}  // namespace orvella::installer
