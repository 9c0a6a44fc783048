#include "installer/progress_pacer.h"

#include <utility>

namespace orvella::installer {

ProgressPacer::ProgressPacer(Show show, Show taken, Now now)
    : show_(std::move(show)), taken_(std::move(taken)), now_(std::move(now)) {}

void ProgressPacer::Report(std::string_view activity, std::size_t done, std::size_t total) {
    std::lock_guard lock(mutex_);
    if (!isOlderLocked(activity, done, total)) {
        // Assigned in place: the activity's text keeps its buffer from one report to the next.
        if (!latest_) latest_.emplace();
        latest_->activity.assign(activity);
        latest_->done = done;
        latest_->total = total;
        latestShown_ = false;
        if (taken_) taken_(*latest_);
    }
    // Even a dropped report is a moment to show a kept one whose interval has passed.
    if (latestShown_) return;
    const Clock::time_point now = now_();
    if (lastShown_ && now - *lastShown_ < kInterval) return;
    showLocked(now);
}

void ProgressPacer::Finish() {
    std::lock_guard lock(mutex_);
    if (latest_ && !latestShown_) showLocked(now_());
}

ProgressCallback ProgressPacer::Callback() {
    return [this](std::string_view activity, std::size_t done, std::size_t total) {
        Report(activity, done, total);
    };
}

// The same count again, or a lower one of the same activity, says nothing new.
bool ProgressPacer::isOlderLocked(std::string_view activity, std::size_t done,
                                  std::size_t total) const {
    return latest_ && activity == latest_->activity && total == latest_->total &&
           done <= latest_->done;
}

void ProgressPacer::showLocked(Clock::time_point when) {
    lastShown_ = when;
    latestShown_ = true;
    show_(*latest_);
}

}  // namespace orvella::installer
