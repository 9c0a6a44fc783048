// The queue that runs the page's bridge calls on the UI thread: one call per wake, each to its
// end, in the order the page made them.
//
// Thread-safety: none; every member is used on the UI thread only. `schedule` must queue its
// function to run later on that thread (never at once), in order.
#pragma once

#include <deque>
#include <functional>

namespace orvella::window {

class CallQueue {
  public:
    using Schedule = std::function<void(std::function<void()>)>;

    explicit CallQueue(Schedule schedule);
    CallQueue(const CallQueue&) = delete;
    CallQueue& operator=(const CallQueue&) = delete;

    // Appends a call and makes sure a wake is scheduled.
    void Push(std::function<void()> call);

    // While held, wakes start no call: a modal dialog spins a nested event loop, and a call must
    // not start inside it. Holds nest; the last Release schedules a wake for what is waiting.
    void Hold();
    void Release();

    bool Empty() const { return calls_.empty(); }

  private:
    void scheduleWake();
    void wake();

    Schedule schedule_;
    std::deque<std::function<void()>> calls_;
    int holds_ = 0;
    bool wakePending_ = false;
    bool running_ = false;
};

}  // namespace orvella::window
