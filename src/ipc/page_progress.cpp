#include "ipc/page_progress.h"

#include <utility>

#include "installer/progress_text.h"
#include "window/script_literal.h"
#include "window/shell.h"

namespace orvella::ipc {

PageProgress::PageProgress(window::Shell& view, std::function<Clock::time_point()> now)
    : view_(view), now_(std::move(now)) {}

void PageProgress::Report(std::string_view activity, std::size_t done, std::size_t total) {
    std::lock_guard lock(mutex_);
    if (!isOlderLocked(activity, done, total)) {
        latest_ = Step{std::string(activity), done, total};
        latestShown_ = false;
    }
    if (latestShown_) return;
    const Clock::time_point now = now_();
    if (lastShown_ && now - *lastShown_ < kInterval) return;
    lastShown_ = now;
    latestShown_ = true;
    // Queued under the lock, so that the page receives the texts in the order they were taken.
    view_.Dispatch([&view = view_, script = ProgressScript(installer::ProgressText(
                                       latest_->activity, latest_->done, latest_->total))] {
        view.Evaluate(script);
    });
}

// The same count again, or a lower one of the same activity, says nothing new.
bool PageProgress::isOlderLocked(std::string_view activity, std::size_t done,
                                 std::size_t total) const {
    return latest_ && activity == latest_->activity && total == latest_->total &&
           done <= latest_->done;
}

std::string ProgressScript(std::string_view text) {
    return "setProgress(" + window::ScriptStringLiteral(text) + ")";
}

}  // namespace orvella::ipc
