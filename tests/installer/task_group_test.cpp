// Groups of tasks: the join always completes, the first error in time wins, and the runner keeps
// to its bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "installer/task_group.h"
#include "installer/task_runner.h"

namespace orvella::installer {
namespace {

using namespace std::chrono_literals;

TEST(TaskGroup, SevenFailuresEndEveryTaskAndTheFirstInTimeWins) {
    constexpr int kTasks = 7;
    TaskGroup group(kTasks);
    std::atomic<int> ended{0};
    std::atomic<bool> firstReported{false};
    {
        TaskRunner runner(0);
        for (int i = 0; i < kTasks; ++i) {
            runner.Post([&, i] {
                TaskExit exit(group);
                // Task 3 fails first; the others fail after it, in any order.
                auto until = std::chrono::steady_clock::now() + 5s;
                while (i != 3 && !firstReported && std::chrono::steady_clock::now() < until) {
                    std::this_thread::sleep_for(1ms);
                }
                group.Report(Error{"failure " + std::to_string(i)});
                if (i == 3) firstReported = true;
                ++ended;
            });
        }
        group.Wait();
        EXPECT_EQ(ended.load(), kTasks);
        auto result = group.Result();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text, "failure 3");
    }
}

TEST(TaskGroup, NoTasksJoinsAtOnceWithSuccess) {
    TaskGroup group(0);
    group.Wait();
    EXPECT_TRUE(group.Result());
}

TEST(TaskGroup, ReportingNeverWaitsOnAFullQueue) {
    TaskGroup group(1);
    for (int i = 0; i < 100; ++i) group.Report(Error{"e" + std::to_string(i)});
    group.Done();
    group.Wait();
    EXPECT_EQ(group.Result().error().text, "e0");
}

// Runs `tasks` tasks that each hold until `target` run at once (or `patience` has passed) and
// returns the most that ran at once. A target the runner can reach ends the wait as soon as it is
// reached, so its patience only has to outlast a loaded machine's thread starts; one it must never
// reach costs the patience of every round.
int peakConcurrency(std::size_t workers, int tasks, int target,
                    std::chrono::milliseconds patience = 30s) {
    std::atomic<int> running{0}, peak{0};
    TaskGroup group(tasks);
    TaskRunner runner(workers);
    for (int i = 0; i < tasks; ++i) {
        runner.Post([&] {
            TaskExit exit(group);
            int now = ++running;
            int seen = peak.load();
            while (now > seen && !peak.compare_exchange_weak(seen, now)) {
            }
            auto until = std::chrono::steady_clock::now() + patience;
            while (peak.load() < target && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(1ms);
            }
            std::this_thread::sleep_for(2ms);
            --running;
        });
    }
    group.Wait();
    return peak.load();
}

TEST(TaskRunner, BoundedRunnerNeverExceedsItsWorkersAndUsesThemAll) {
    EXPECT_EQ(peakConcurrency(4, 40, 4), 4);
    EXPECT_EQ(peakConcurrency(1, 5, 1), 1);
    // A fifth never joins, however long they wait.
    EXPECT_EQ(peakConcurrency(4, 8, 5, 1s), 4);
}

TEST(TaskRunner, UnboundedRunnerRunsEveryTaskAtOnce) {
    EXPECT_EQ(peakConcurrency(0, 20, 20), 20);
}

TEST(TaskRunner, DestructorLetsQueuedTasksFinish) {
    std::atomic<int> done{0};
    {
        TaskRunner runner(2);
        for (int i = 0; i < 10; ++i)
            runner.Post([&] {
                std::this_thread::sleep_for(5ms);
                ++done;
            });
    }
    EXPECT_EQ(done.load(), 10);
}

}  // namespace
}  // namespace orvella::installer
