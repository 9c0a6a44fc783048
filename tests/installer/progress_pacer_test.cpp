// A workflow's progress on its way to a face: paced to ten steps a second, never going back within
// an activity, the last report shown by Finish, in order however many tasks report at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "installer/progress_pacer.h"
#include "installer/progress_text.h"

namespace orvella::installer {
namespace {

using namespace std::chrono_literals;
using Clock = ProgressPacer::Clock;

// A report at a moment of the script's clock, or the face's Finish when it has no activity.
struct Event {
    std::chrono::milliseconds at;
    std::optional<ProgressStep> report;
};

Event report(std::chrono::milliseconds at, const char* activity, std::size_t done = 0,
             std::size_t total = 0) {
    return {at, ProgressStep{activity, done, total}};
}
Event finish(std::chrono::milliseconds at) {
    return {at, std::nullopt};
}

struct PacingCase {
    const char* name;
    std::vector<Event> events;
    std::vector<std::string> shown;  // as the faces word them
};

class Pacing : public ::testing::TestWithParam<PacingCase> {};

TEST_P(Pacing, ShowsExactlyTheDueSteps) {
    Clock::time_point now{};
    std::vector<std::string> shown;
    ProgressPacer pacer(
        [&](const ProgressStep& step) {
            shown.push_back(ProgressText(step.activity, step.done, step.total));
        },
        {}, [&] { return now; });
    for (const Event& event : GetParam().events) {
        now = Clock::time_point{} + event.at;
        if (event.report) {
            pacer.Report(event.report->activity, event.report->done, event.report->total);
        } else {
            pacer.Finish();
        }
    }
    EXPECT_EQ(shown, GetParam().shown);
}

const PacingCase pacingCases[] = {
    {"FirstReportIsShownAtOnce", {report(0ms, "Creating actions")}, {"Creating actions"}},
    {"ReportsWithinATenthOfASecondAreNotShown",
     {report(0ms, "1"), report(50ms, "2"), report(99ms, "3"), report(100ms, "4"),
      report(199ms, "5")},
     {"1", "4"}},
    {"AKeptReportWaitsForTheNextOneOrFinish", {report(0ms, "1"), report(10ms, "2")}, {"1"}},
    {"FinishShowsTheLastReportOnce",
     {report(0ms, "Assigning actions", 1, 2), report(10ms, "Assigning actions", 2, 2), finish(10ms),
      finish(10ms)},
     {"Assigning actions: 1/2", "Assigning actions: 2/2"}},
    {"FinishWithEverythingShownShowsNothing",
     {finish(0ms), report(0ms, "Checking actions"), finish(500ms)},
     {"Checking actions"}},
    {"TheIntervalHoldsAcrossActivities",
     {report(0ms, "phase one"), report(50ms, "phase two"), report(100ms, "phase two", 1, 9)},
     {"phase one", "phase two: 1/9"}},
    {"AtMostOneStepPerIntervalAndTheLatestKeptForTheNext",
     {
         report(0ms, "Checking actions"),            // shown: the first
         report(50ms, "Assigning actions", 1, 10),   // kept: inside the interval
         report(99ms, "Assigning actions", 2, 10),   // kept, replacing 1/10
         report(100ms, "Assigning actions", 3, 10),  // shown: the interval has passed
         report(150ms, "Assigning actions", 2, 10),  // dropped: overtaken by 3/10
         report(300ms, "Assigning actions", 3, 10),  // nothing new to show
         report(310ms, "Assigning actions", 4, 10),  // shown
         report(320ms, "Checking assignments"),      // kept
         report(500ms, "Checking assignments"),      // the kept one is shown now
     },
     {"Checking actions", "Assigning actions: 3/10", "Assigning actions: 4/10",
      "Checking assignments"}},
    // Tasks finishing side by side report 5 after 6: the count shown stays at 6.
    {"ACountNeverStepsBack",
     {report(0ms, "Assigning actions", 6, 10), report(100ms, "Assigning actions", 5, 10),
      finish(200ms), report(300ms, "Assigning actions", 7, 10)},
     {"Assigning actions: 6/10", "Assigning actions: 7/10"}},
    // A new activity, or the same one counting anew towards another total, starts afresh.
    {"ANewActivityIsTakenWhateverItsCount",
     {report(0ms, "Assigning actions", 5, 10), report(100ms, "Checking assignments"),
      report(200ms, "Assigning actions", 1, 10), report(300ms, "Assigning actions", 1, 4)},
     {"Assigning actions: 5/10", "Checking assignments", "Assigning actions: 1/10",
      "Assigning actions: 1/4"}},
};

INSTANTIATE_TEST_SUITE_P(Scripts, Pacing, ::testing::ValuesIn(pacingCases),
                         [](const auto& test) { return std::string(test.param.name); });

// Every report taken reaches `taken` at once, whatever the interval; the dropped ones do not.
TEST(ProgressPacer, TakenLearnsTheLatestReportNeverGoingBack) {
    std::vector<std::size_t> shown, taken;
    ProgressPacer pacer([&](const ProgressStep& step) { shown.push_back(step.done); },
                        [&](const ProgressStep& step) { taken.push_back(step.done); },
                        [] { return Clock::time_point{}; });
    for (std::size_t done : {1, 3, 2, 4, 4}) pacer.Report("Assigning actions", done, 9);
    EXPECT_EQ(taken, (std::vector<std::size_t>{1, 3, 4}));
    EXPECT_EQ(shown, (std::vector<std::size_t>{1}));
}

// Tasks count side by side and may report out of order; with a clock that lets every report
// through, what is shown still only rises, up to the last count.
TEST(ProgressPacer, ConcurrentReportsAreShownInRisingOrder) {
    constexpr std::size_t kTotal = 4000;
    std::atomic<long> ticks{0};
    std::vector<std::size_t> shown;  // the pacer's lock guards it
    ProgressPacer pacer([&](const ProgressStep& step) { shown.push_back(step.done); }, {},
                        [&] { return Clock::time_point{} + ticks++ * 100ms; });
    std::atomic<std::size_t> done{0};
    std::vector<std::thread> tasks;
    for (int t = 0; t < 4; ++t) {
        tasks.emplace_back([&] {
            for (std::size_t n; (n = ++done) <= kTotal;)
                pacer.Report("Assigning actions", n, kTotal);
        });
    }
    for (auto& task : tasks) task.join();

    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(std::ranges::adjacent_find(shown, std::ranges::greater_equal{}), shown.end());
    EXPECT_EQ(shown.back(), kTotal);
}

}  // namespace
}  // namespace orvella::installer
