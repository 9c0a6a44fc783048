// A group of tasks joined by the one that starts them: a join counter that each task counts down
// on every way out, and an error queue with room for five errors, to which a task reports without
// ever waiting. The group's result is the first error reported, in time; later ones are dropped
// once five are queued, so the join completes whatever the number of failures.
//
// Thread-safety: Report and Done may be called from any thread; Wait and Result by the starter.
#pragma once

#include <cstddef>
#include <latch>
#include <mutex>
#include <vector>

#include "core/error.h"

namespace orvella::installer {

class TaskGroup {
  public:
    static constexpr std::size_t kErrorQueueSize = 5;

    explicit TaskGroup(std::size_t tasks) : pending_(static_cast<std::ptrdiff_t>(tasks)) {}

    // Queues the error unless five are already queued.
    void Report(Error error) {
        std::lock_guard lock(mutex_);
        if (errors_.size() < kErrorQueueSize) errors_.push_back(std::move(error));
    }

    void Done() { pending_.count_down(); }

    // Returns once every task has called Done.
    void Wait() { pending_.wait(); }

    // The first error queued, or success; does not wait.
    Status Result() {
        std::lock_guard lock(mutex_);
        if (errors_.empty()) return {};
        return std::unexpected(errors_.front());
    }

  private:
    std::latch pending_;
    std::mutex mutex_;
    std::vector<Error> errors_;
};

// Counts the task down when it leaves its scope, however it leaves.
class TaskExit {
  public:
    explicit TaskExit(TaskGroup& group) : group_(group) {}
    ~TaskExit() { group_.Done(); }
    TaskExit(const TaskExit&) = delete;
    TaskExit& operator=(const TaskExit&) = delete;

  private:
    TaskGroup& group_;
};

}  // namespace orvella::installer
