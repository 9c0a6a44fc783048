// What the steps of one install share: the connection and target they work on, the tally of what
// they changed, the progress they report and the runner of their assignment requests.
#pragma once

#include <atomic>
#include <cstddef>
#include <string_view>

#include "installer/orvella_target.h"
#include "installer/summary.h"
#include "installer/task_runner.h"
#include "installer/workflows.h"
#include "solarwinds/client.h"

namespace orvella::installer {

// Reports a run's progress to its callback, if it has one.
//
// Thread-safety: every member may be called from any thread.
class WorkflowProgress {
  public:
    explicit WorkflowProgress(ProgressCallback callback, NoticeCallback notice = {})
        : callback_(std::move(callback)), notice_(std::move(notice)) {}

    // Something the user should know of what the run changed; also logged at level "info".
    void Notice(std::string_view text) const;

    // An activity without a count.
    void Show(std::string_view activity) const { Count(activity, 0, 0); }
    void Count(std::string_view activity, std::size_t done, std::size_t total) const {
        if (callback_) callback_(activity, done, total);
    }
    // Starts counting assignments, `total` of them for the whole run.
    void StartAssignments(std::size_t total) { assignmentsTotal_ = total; }
    // One more alert definition handled, whether its assignment was made, found or failed.
    void AssignmentDone() {
        std::size_t done = ++assignmentsDone_;
        if (callback_) callback_("Assigning actions", done, assignmentsTotal_);
    }

  private:
    ProgressCallback callback_;
    NoticeCallback notice_;
    std::size_t assignmentsTotal_ = 0;
    std::atomic<std::size_t> assignmentsDone_{0};
};

struct WorkflowRun {
    const solarwinds::SolarWindsClient& client;
    const OrvellaTarget& target;  // what an install writes and expects; empty for an uninstall
    SummaryTally& tally;
    WorkflowProgress& progress;
    TaskRunner& runner;  // runs assignment requests, bounded by the client's transport
};

}  // namespace orvella::installer
