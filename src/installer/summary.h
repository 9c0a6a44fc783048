// What one install or uninstall run did, for the line that the command prints and logs after its
// outcome ("Summary: actions 2 created; properties 12 created; assignments 40 created; 1.2 s").
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace orvella::installer {

struct WorkflowSummary {
    std::size_t actionsReused = 0;  // found complete and used as they were
    std::size_t actionsCreated = 0;
    std::size_t actionsRepaired = 0;  // found, then completed or rid of duplicate properties
    std::size_t actionsEnabled = 0;   // found disabled and enabled again
    std::size_t actionsRemoved = 0;   // duplicates, replaced or uninstalled actions
    std::size_t propertiesCreated = 0;
    std::size_t propertiesRewritten = 0;  // found with another value than this tool's
    std::size_t propertiesRemoved = 0;
    std::size_t assignmentsCreated = 0;
    std::size_t assignmentsRemoved = 0;  // duplicates
    std::size_t assignmentsPresent = 0;  // already there before the run
    // An install replacing the actions deleted those it found and then failed: the working
    // actions of before are gone too.
    bool previousActionsLost = false;
    std::chrono::milliseconds elapsed{0};

    friend bool operator==(const WorkflowSummary&, const WorkflowSummary&) = default;
};

// What a person is told, after the failure, when previousActionsLost.
inline constexpr std::string_view kPreviousActionsLost =
    "the previous actions were removed; nothing is installed now";

// "Summary: " and, for actions, properties and assignments in turn, the counts that are not zero
// ("actions 1 reused, 1 created"), groups apart by "; ", then the time taken in seconds with one
// decimal. "no changes" stands for the groups when every count is zero.
std::string FormatSummary(const WorkflowSummary& summary);

// The counts while a run's tasks are adding to them.
//
// Thread-safety: every counter may be incremented from any thread.
struct SummaryTally {
    std::atomic<std::size_t> actionsReused{0};
    std::atomic<std::size_t> actionsCreated{0};
    std::atomic<std::size_t> actionsRepaired{0};
    std::atomic<std::size_t> actionsEnabled{0};
    std::atomic<std::size_t> actionsRemoved{0};
    std::atomic<std::size_t> propertiesCreated{0};
    std::atomic<std::size_t> propertiesRewritten{0};
    std::atomic<std::size_t> propertiesRemoved{0};
    std::atomic<std::size_t> assignmentsCreated{0};
    std::atomic<std::size_t> assignmentsRemoved{0};
    std::atomic<std::size_t> assignmentsPresent{0};
    std::atomic<bool> previousActionsLost{false};

    WorkflowSummary Snapshot(std::chrono::milliseconds elapsed) const;
};

}  // namespace orvella::installer
