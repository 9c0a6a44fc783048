// The hang-up signal (SIGHUP) as a request to rotate the log file rather than an end of the
// process.
//
// The signal is taken by sigwait on one watcher thread, so it must be blocked in every other
// thread: BlockHangUpSignal runs on the main thread before any thread starts (threads inherit the
// mask), and the logging threads start with it blocked whatever their starter's mask. A signal that
// arrives while one is already pending is merged into it by the kernel, which gives the queue of
// one notification.
#pragma once

#include <functional>
#include <thread>

namespace orvella::logging {

// Blocks the hang-up signal in the calling thread and in the threads it starts from now on.
void BlockHangUpSignal();

// Starts a thread with the hang-up signal blocked in it.
std::thread StartThreadWithHangUpBlocked(std::function<void()> body);

// Starts a detached thread that runs `onHangUp` for every hang-up signal, for the life of the
// process. BlockHangUpSignal must have run on the main thread first.
void StartHangUpWatcher(std::function<void()> onHangUp);

}  // namespace orvella::logging
