/*
 * Turns SIGHUP into a callback on one detached thread that loops in sigwait. The signal mask
 * belongs to each thread, so the watcher itself is started through StartThreadWithHangUpBlocked,
 * which has the signal blocked before the loop first waits for it.
 */
#include "logging/hangup_signal.h"

#include <pthread.h>
#include <signal.h>

#include <utility>

namespace orvella::logging {
namespace {

sigset_t hangUpSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

void BlockHangUpSignal() {
    sigset_t set = hangUpSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

std::thread StartThreadWithHangUpBlocked(std::function<void()> body) {
    // A new thread inherits its starter's mask: block the signal around the start, then restore.
    sigset_t set = hangUpSet();
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &set, &previous);
    std::thread thread;
    try {
        thread = std::thread(std::move(body));
    } catch (...) {
        // The std::thread constructor throws when no thread can be started; the caller must get
        // its own mask back on that path too.
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        throw;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return thread;
}

void StartHangUpWatcher(std::function<void()> onHangUp) {
    StartThreadWithHangUpBlocked([onHangUp = std::move(onHangUp)] {
        sigset_t set = hangUpSet();
        for (;;) {
            int signal = 0;
            // The callback runs on this thread, so the next signal is taken only after it returns.
            if (sigwait(&set, &signal) == 0 && signal == SIGHUP) onHangUp();
        }
    }).detach();
}

}  // namespace orvella::logging
