/*
 * Turns the counters of a run into one printable line. While tasks run they add to the atomic
 * tally; Snapshot copies it into a plain WorkflowSummary, which FormatSummary then renders. Each
 * noun's counts are built into a part by group, and empty parts drop out before the rest are
 * joined.
 */
#include "installer/summary.h"

#include <utility>
#include <vector>

#include <fmt/format.h>

namespace orvella::installer {
namespace {

using Count = std::pair<std::size_t, std::string_view>;

// "actions 1 reused, 1 created", or nothing when every count is zero.
std::string group(std::string_view noun, const std::vector<Count>& counts) {
    // The noun is written only before the first count that is not zero: 1 reused, 0 created, 2
    // removed gives "actions 1 reused, 2 removed".
    std::string text;
    for (const auto& [count, what] : counts) {
        if (count == 0) continue;
        text += text.empty() ? fmt::format("{} ", noun) : std::string(", ");
        text += fmt::format("{} {}", count, what);
    }
    return text;
}

}  // namespace

std::string FormatSummary(const WorkflowSummary& s) {
    std::string groups;
    for (const std::string& part :
         {group("actions", {{s.actionsReused, "reused"},
                            {s.actionsCreated, "created"},
                            {s.actionsRepaired, "repaired"},
                            {s.actionsEnabled, "enabled again"},
                            {s.actionsRemoved, "removed"}}),
          group("properties", {{s.propertiesCreated, "created"},
                               {s.propertiesRewritten, "rewritten"},
                               {s.propertiesRemoved, "removed"}}),
          group("assignments", {{s.assignmentsCreated, "created"},
                                {s.assignmentsRemoved, "removed"},
                                {s.assignmentsPresent, "already present"}})}) {
        if (part.empty()) continue;
        if (!groups.empty()) groups += "; ";
        groups += part;
    }
    // Reused actions and assignments already present count as well, so a run that only found
    // things in place lists them instead. previousActionsLost has no place in this line.
    if (groups.empty()) groups = "no changes";
    // Milliseconds become seconds with one decimal: 1240 gives "1.2 s".
    return fmt::format("Summary: {}; {:.1f} s", groups,
                       static_cast<double>(s.elapsed.count()) / 1000.0);
}

// Each counter is loaded on its own, so the values belong together only once the tasks adding to
// them have ended. The designated initializers must keep the order in which WorkflowSummary
// declares its fields.
WorkflowSummary SummaryTally::Snapshot(std::chrono::milliseconds elapsed) const {
    return {.actionsReused = actionsReused.load(),
            .actionsCreated = actionsCreated.load(),
            .actionsRepaired = actionsRepaired.load(),
            .actionsEnabled = actionsEnabled.load(),
            .actionsRemoved = actionsRemoved.load(),
            .propertiesCreated = propertiesCreated.load(),
            .propertiesRewritten = propertiesRewritten.load(),
            .propertiesRemoved = propertiesRemoved.load(),
            .assignmentsCreated = assignmentsCreated.load(),
            .assignmentsRemoved = assignmentsRemoved.load(),
            .assignmentsPresent = assignmentsPresent.load(),
            .previousActionsLost = previousActionsLost.load(),
            .elapsed = elapsed};
}

}  // namespace orvella::installer
