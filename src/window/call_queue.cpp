#include "window/call_queue.h"

#include <utility>

namespace orvella::window {

CallQueue::CallQueue(Schedule schedule) : schedule_(std::move(schedule)) {}

void CallQueue::Push(std::function<void()> call) {
    calls_.push_back(std::move(call));
    scheduleWake();
}

void CallQueue::Hold() {
    ++holds_;
}

void CallQueue::Release() {
    if (holds_ > 0 && --holds_ == 0 && !calls_.empty()) scheduleWake();
}

void CallQueue::scheduleWake() {
    if (wakePending_) return;
    wakePending_ = true;
    schedule_([this] { wake(); });
}

// A wake that finds the queue held, or a call still running further up the stack (it spun a
// nested loop), starts nothing; whoever ends the hold or the call schedules the next wake.
void CallQueue::wake() {
    wakePending_ = false;
    if (holds_ > 0 || running_ || calls_.empty()) return;
    auto call = std::move(calls_.front());
    calls_.pop_front();
    running_ = true;
    call();
    running_ = false;
    if (!calls_.empty()) scheduleWake();
}

}  // namespace orvella::window
