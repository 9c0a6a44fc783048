// A group of tasks joined by the one that starts them: a join counter that each task counts down
// on every way out, and an error queue with room for five errors, to which a task reports without
// ever waiting. The group's result is the first error reported, in time; later ones are dropped
// once five are queued, so the join completes whatever the number of failures.
//
// Thread-safety: Report and Done may be called from any thread; Wait and Result by the starter.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

#include "core/error.h"

namespace orvella::installer {

class TaskGroup {
  public:
    static constexpr std::size_t kErrorQueueSize = 5;

    explicit TaskGroup(std::size_t tasks) : pending_(tasks) {}

    // Queues the error unless five are already queued.
    void Report(Error error) {
        std::lock_guard lock(mutex_);
        if (errors_.size() < kErrorQueueSize) errors_.push_back(std::move(error));
    }

    void Done() {
        std::lock_guard lock(mutex_);
        if (--pending_ == 0) allDone_.notify_all();
    }

    // Returns once every task has called Done.
    void Wait() {
        std::unique_lock lock(mutex_);
        allDone_.wait(lock, [this] { return pending_ == 0; });
    }

    // The first error queued, or success; does not wait.
    Status Result() {
        std::lock_guard lock(mutex_);
        if (errors_.empty()) return {};
        return std::unexpected(errors_.front());
    }

  private:
    // A count under the lock rather than std::latch: in the Windows build (GCC 12's library,
    // which waits on atomics without futexes there) a latch's waiter was seen asleep for good
    // after the count had reached zero, hanging an install.
    std::mutex mutex_;
    std::condition_variable allDone_;
    std::size_t pending_;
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
