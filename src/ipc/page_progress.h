// How far a running workflow got, shown in the installer page's status line: each report becomes
// a call of the page's setProgress with the text of installer/progress_text.h ("Assigning actions:
// 1234/20000", or the activity alone when it has no count: "Checking actions").
//
// The page is told at most once per interval (100 ms: ten times a second), however fast the
// workflow's tasks report: a report that falls inside the interval is kept and shown by the next
// report after it, or replaced by the workflow's completion. Within one activity a count never goes
// back: tasks finishing side by side may report out of order, and a report older than the one
// already taken is dropped.
//
// Thread-safety: Report may be called from any thread, by several at once. The scripts reach the
// page through Shell::Dispatch, the shell's one entry from other threads, in the order of the
// reports they show, and are evaluated on the UI thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace orvella::window {
class Shell;
}

namespace orvella::ipc {

class PageProgress {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kInterval{100};

    // Shows the progress in `view`'s page, which must outlive every task queued there. `now` reads
    // the clock that paces the page updates; tests pass their own.
    explicit PageProgress(window::Shell& view, std::function<Clock::time_point()> now = Clock::now);

    PageProgress(const PageProgress&) = delete;
    PageProgress& operator=(const PageProgress&) = delete;

    void Report(std::string_view activity, std::size_t done, std::size_t total);

  private:
    struct Step {
        std::string activity;
        std::size_t done = 0;
        std::size_t total = 0;
    };

    bool isOlderLocked(std::string_view activity, std::size_t done, std::size_t total) const;

    window::Shell& view_;
    const std::function<Clock::time_point()> now_;

    std::mutex mutex_;
    std::optional<Step> latest_;
    bool latestShown_ = false;
    std::optional<Clock::time_point> lastShown_;
};

// The script that puts `text` into the page's status line: "setProgress('<text>')", the text as an
// escaped script string literal.
std::string ProgressScript(std::string_view text);

}  // namespace orvella::ipc
