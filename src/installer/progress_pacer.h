// Between a workflow's progress reports and a face that shows them (the command line's progress
// line, the installer page): tens of thousands of reports a run, from several tasks at once, become
// a few steps a second that only move forward, and the last one is not lost.
//
// - At most one step is shown per interval (100 ms: ten a second). A report that falls inside the
//   interval is kept and shown by the next report after it, or by Finish.
// - Within one activity a count never goes back: tasks finishing side by side may report out of
//   order, and a report older than the one already taken (the same activity and total, a count as
//   low or lower) is dropped. A new activity is always taken.
// - Finish, called when the workflow has ended, shows the latest report if it has not been shown.
//
// Thread-safety: Report and Finish may be called from any thread, by several at once. The show and
// taken callbacks run under the pacer's lock, one at a time and in the order the reports were
// taken; they must not call back into the pacer.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "installer/workflows.h"

namespace orvella::installer {

// One report of a workflow's progress: ("Assigning actions", 1234, 20000), or a total of 0 for an
// activity without a count.
struct ProgressStep {
    std::string activity;
    std::size_t done = 0;
    std::size_t total = 0;

    bool operator==(const ProgressStep&) const = default;
};

class ProgressPacer {
  public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;
    using Show = std::function<void(const ProgressStep&)>;
    static constexpr std::chrono::milliseconds kInterval{100};

    // `show` draws a step on the face. `taken`, if given, learns every report taken, paced or not
    // (the latest progress as it stands, never going back). `now` reads the clock that paces the
    // steps; tests pass their own.
    explicit ProgressPacer(Show show, Show taken = {}, Now now = Clock::now);

    ProgressPacer(const ProgressPacer&) = delete;
    ProgressPacer& operator=(const ProgressPacer&) = delete;

    void Report(std::string_view activity, std::size_t done, std::size_t total);
    // Shows the latest report if it has not been shown yet, whatever the interval.
    void Finish();

    // A workflow's progress callback that reports here; the pacer must outlive the workflow.
    ProgressCallback Callback();

  private:
    bool isOlderLocked(std::string_view activity, std::size_t done, std::size_t total) const;
    void showLocked(Clock::time_point when);

    const Show show_;
    const Show taken_;
    const Now now_;

    std::mutex mutex_;
    std::optional<ProgressStep> latest_;
    bool latestShown_ = false;
    std::optional<Clock::time_point> lastShown_;
};

}  // namespace orvella::installer
