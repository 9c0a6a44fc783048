// Assigning an action to every alert definition in its category, each assignment once.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <thread>
#include <tuple>

#include "installer/action_check.h"
#include "installer/assignments.h"
#include "installer/removal.h"
#include "installer/task_group.h"
#include "logging/log.h"

namespace orvella::installer {
namespace {

// Bounds how many of a caller's tasks are posted and not yet finished: ten thousand alert
// definitions posted at once would each hold a task in the runner's queue until its turn, while a
// few per request slot keep every slot busy. A bound of zero bounds nothing.
//
// Thread-safety: Enter is called by the posting thread, Leave by the tasks.
class PostingWindow {
  public:
    explicit PostingWindow(std::size_t bound) : bound_(bound) {}

    void Enter() {
        std::unique_lock lock(mutex_);
        left_.wait(lock, [this] { return bound_ == 0 || open_ < bound_; });
        ++open_;
    }
    void Leave() {
        std::lock_guard lock(mutex_);
        --open_;
        left_.notify_one();
    }

  private:
    const std::size_t bound_;
    std::mutex mutex_;
    std::condition_variable left_;
    std::size_t open_ = 0;
};

// A task's place in its posting window, given back when the task ends however it ends.
class WindowPlace {
  public:
    explicit WindowPlace(PostingWindow& window) : window_(window) {}
    ~WindowPlace() { window_.Leave(); }
    WindowPlace(const WindowPlace&) = delete;
    WindowPlace& operator=(const WindowPlace&) = delete;

  private:
    PostingWindow& window_;
};

constexpr std::size_t kPostedPerRequestSlot = 2;

// Creates the missing assignments; gives how many this call created.
Result<std::size_t> createMissing(const WorkflowRun& run, std::int64_t actionId,
                                  const solarwinds::GetAlertsResponse& alerts, bool reset,
                                  const solarwinds::GetActionAssignmentsResponse& assignments) {
    PostingWindow window(kPostedPerRequestSlot * run.client.Carrier().ParallelRequestLimit());
    TaskGroup group(alerts.Results.size());
    std::atomic<std::size_t> created{0};
    for (const auto& alert : alerts.Results) {
        window.Enter();
        run.runner.Post([&run, &window, &group, &assignments, &created, actionId,
                         alertId = alert.AlertID, reset] {
            // Declared in this order, the place is given back before the group hears of the
            // task's end: once the group has heard of every task, the window goes.
            TaskExit exit(group);
            WindowPlace place(window);
            if (isActionAssigned(actionId, alertId, reset, assignments)) {
                ++run.tally.assignmentsPresent;
            } else if (auto made = run.client.CreateActionAssignment(actionId, alertId, reset);
                       made) {
                ++created;
                ++run.tally.assignmentsCreated;
            } else {
                group.Report(made.error());
            }
            run.progress.AssignmentDone();
        });
    }
    group.Wait();
    if (auto result = group.Result(); !result) return std::unexpected(result.error());
    return created.load();
}

// The one rule of one assignment per slot: the rows, by position, that repeat the slot of a row
// with a lower ActionAssignmentID (the one that stays), in the order of their IDs. Found by
// sorting positions rather than in a set of slots, which for ten thousand rows would hold a
// megabyte of tree nodes.
std::vector<std::size_t> twinsOf(
    const std::vector<solarwinds::GetActionAssignmentsResponseItem>& rows) {
    // Alert definition, category and environment type: an assignment of another environment
    // type is no twin of this tool's, and deleting the younger of the two could delete the one
    // that runs.
    auto slotOf = [&rows](std::size_t i) {
        const auto& row = rows[i];
        return std::tie(row.ParentID, row.CategoryType, row.EnvironmentType);
    };
    auto youngest = [&rows](std::size_t a, std::size_t b) {
        return std::tie(rows[a].ActionAssignmentID, a) < std::tie(rows[b].ActionAssignmentID, b);
    };
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::ranges::sort(order, [&](std::size_t a, std::size_t b) {
        return slotOf(a) != slotOf(b) ? slotOf(a) < slotOf(b) : youngest(a, b);
    });
    std::vector<std::size_t> twins;
    for (std::size_t k = 1; k < order.size(); ++k) {
        if (slotOf(order[k]) == slotOf(order[k - 1])) twins.push_back(order[k]);
    }
    std::ranges::sort(twins, youngest);
    return twins;
}

// The URIs of every assignment but the lowest ActionAssignmentID of its slot.
std::vector<std::string> duplicateUris(
    const std::vector<solarwinds::GetActionAssignmentsResponseItem>& rows) {
    std::vector<std::string> uris;
    for (std::size_t i : twinsOf(rows)) uris.push_back(rows[i].URI);
    return uris;
}

Status removeDuplicateAssignments(const WorkflowRun& run, std::int64_t actionId) {
    awaitUnansweredCreations(run);
    run.progress.Show("Checking assignments");
    auto listNow = [&run, actionId]() -> Result<std::vector<std::string>> {
        auto rows = run.client.GetActionAssignments(actionId, "assignment check");
        if (!rows) return std::unexpected(rows.error());
        std::vector<std::string> uris;
        for (const auto& row : rows->Results) uris.push_back(row.URI);
        return uris;
    };
    auto rows = run.client.GetActionAssignments(actionId, "assignment check");
    if (!rows) return std::unexpected(rows.error());
    auto deleted = deleteEach(run.client, duplicateUris(rows->Results), listNow, &run.runner);
    if (!deleted) return std::unexpected(deleted.error());
    run.tally.assignmentsRemoved += *deleted;
    return {};
}

}  // namespace

void awaitUnansweredCreations(const WorkflowRun& run) {
    auto settleBy = run.client.Carrier().UnansweredCreationsSettleBy();
    if (!settleBy) return;
    auto left =
        std::chrono::ceil<std::chrono::seconds>(*settleBy - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    run.progress.Show("Waiting for requests the server did not answer in time");
    logging::Infof(
        "A creation went unanswered within its time limit; waiting %d s before "
        "reading back what was written, in case the server still carries it out",
        static_cast<long long>(left.count()));
    std::this_thread::sleep_until(*settleBy);
}

Status assignActionToAlerts(const WorkflowRun& run, std::int64_t actionId,
                            const solarwinds::GetAlertsResponse& alerts, bool reset) {
    auto existing = run.client.GetActionAssignments(actionId);
    if (!existing) return Fail("Could not fetch action assignments from SolarWinds server");
    auto created = createMissing(run, actionId, alerts, reset, *existing);
    if (!created) return std::unexpected(created.error());
    // Only a creation of this run, or a duplicate already there, can have left one.
    if (*created == 0 && twinsOf(existing->Results).empty()) return {};
    return removeDuplicateAssignments(run, actionId);
}

bool isActionAssigned(std::int64_t actionId, std::int64_t parentId, bool reset,
                      const solarwinds::GetActionAssignmentsResponse& assignments) {
    const std::string_view category = solarwinds::AssignmentCategory(reset);
    for (const auto& row : assignments.Results) {
        if (row.ActionID == actionId && row.ParentID == parentId && row.CategoryType == category &&
            row.EnvironmentType == kAlertingEnvironment) {
            return true;
        }
    }
    return false;
}

}  // namespace orvella::installer
