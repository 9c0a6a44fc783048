// One live line of progress on standard error for long commands ("Assigning actions: 1234/20000"),
// redrawn in place and only when standard error is a terminal: a script that reads standard error
// or a redirected run sees none of it. It never goes to the log.
//
// Redraws are throttled to one per interval (100 ms: ten a second), so tens of thousands of
// updates cost a few terminal writes; an update that falls inside the interval is kept and shown
// by a later update or by Finish. Clear erases the line before the command prints its final line.
//
// Thread-safety: every member may be called from any thread; updates from concurrent tasks are
// serialised, so redraws never interleave.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace orvella::cli {

class ProgressLine {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kRedrawInterval{100};

    // Draws on standard error if it is a terminal now. `now` reads the clock that throttles the
    // redraws; tests pass their own.
    explicit ProgressLine(std::function<Clock::time_point()> now = Clock::now);
    // Erases a line still shown.
    ~ProgressLine();

    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Shows `text`, now or, within the interval after the last redraw, later.
    void Update(std::string_view text);
    // Shows the latest text if it has not been drawn yet, whatever the interval.
    void Finish();
    // Erases the line and drops any text not yet shown; the cursor is left at the start of the
    // empty line.
    void Clear();

  private:
    void drawLocked(Clock::time_point when);

    const std::function<Clock::time_point()> now_;
    const bool enabled_;

    std::mutex mutex_;
    std::string latest_;
    bool latestShown_ = true;
    bool lineVisible_ = false;
    std::optional<Clock::time_point> lastDraw_;
};

}  // namespace orvella::cli
