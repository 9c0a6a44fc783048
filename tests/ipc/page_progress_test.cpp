// A workflow's progress reaching the page's status line: paced to ten updates a second, never
// going back, in order however many tasks report at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "ipc/page_progress.h"
#include "window/fake_shell.h"

namespace orvella::ipc {
namespace {

using namespace std::chrono_literals;
using Clock = PageProgress::Clock;

TEST(PageProgress, ShowsAtMostOneUpdatePerIntervalAndKeepsTheLatestForTheNext) {
    struct Report {
        std::chrono::milliseconds at;
        const char* activity;
        std::size_t done, total;
    };
    const Report reports[] = {
        {0ms, "Checking actions", 0, 0},        // shown: the first
        {50ms, "Assigning actions", 1, 10},     // kept: inside the interval
        {99ms, "Assigning actions", 2, 10},     // kept, replacing 1/10
        {100ms, "Assigning actions", 3, 10},    // shown: the interval has passed
        {150ms, "Assigning actions", 2, 10},    // dropped: overtaken by 3/10
        {300ms, "Assigning actions", 3, 10},    // nothing new to show
        {310ms, "Assigning actions", 4, 10},    // shown
        {320ms, "Checking assignments", 0, 0},  // kept
        {500ms, "Checking assignments", 0, 0},  // the kept one is shown now
    };
    Clock::time_point now{};
    testing::FakeShell shell;
    PageProgress progress(shell, [&] { return now; });
    for (const auto& report : reports) {
        now = Clock::time_point{} + report.at;
        progress.Report(report.activity, report.done, report.total);
    }
    EXPECT_TRUE(shell.scripts.empty()) << "scripts run on the UI thread, not in the reporting task";
    shell.RunQueued();
    EXPECT_EQ(shell.scripts, (std::vector<std::string>{
                                 "setProgress('Checking actions')",
                                 "setProgress('Assigning actions: 3/10')",
                                 "setProgress('Assigning actions: 4/10')",
                                 "setProgress('Checking assignments')",
                             }));
}

// Tasks count side by side and may report out of order; with a clock that lets every report
// through, what the page shows still only rises.
TEST(PageProgress, ConcurrentReportsReachThePageInRisingOrder) {
    constexpr std::size_t kTotal = 4000;
    std::atomic<long> ticks{0};
    testing::FakeShell shell;
    PageProgress progress(shell, [&] { return Clock::time_point{} + ticks++ * 100ms; });
    std::atomic<std::size_t> done{0};
    std::vector<std::thread> tasks;
    for (int t = 0; t < 4; ++t) {
        tasks.emplace_back([&] {
            for (std::size_t n; (n = ++done) <= kTotal;)
                progress.Report("Assigning actions", n, kTotal);
        });
    }
    for (auto& task : tasks) task.join();
    shell.RunQueued();

    ASSERT_FALSE(shell.scripts.empty());
    std::size_t previous = 0;
    for (const std::string& script : shell.scripts) {
        std::size_t count = 0;
        ASSERT_EQ(std::sscanf(script.c_str(), "setProgress('Assigning actions: %zu/4000')", &count),
                  1)
            << script;
        EXPECT_GT(count, previous) << script;
        previous = count;
    }
    EXPECT_EQ(previous, kTotal);
}

}  // namespace
}  // namespace orvella::ipc
