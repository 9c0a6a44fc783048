#include "cmd/interruption.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace orvella::cmd {
namespace {

// The write end of the pipe of the InterruptionLog in scope, -1 when there is none. A signal
// handler can reach nothing but process-wide state, and may only write: this is all it touches.
std::atomic<int> signalWriteEnd{-1};

void onSignal(int number) {
    int saved = errno;
    unsigned char byte = static_cast<unsigned char>(number);
    int fd = signalWriteEnd.load();
    if (fd >= 0) (void)!::write(fd, &byte, 1);
    errno = saved;
}

// Ends the process by the signal `number`, as it would have ended without the handler.
[[noreturn]] void endBy(int number) {
    ::signal(number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(number);
    ::_exit(128 + number);  // only reached if the signal is blocked elsewhere
}

}  // namespace

struct InterruptionLog::Watch {
    int pipe[2] = {-1, -1};  // the signal handler writes the signal's number, watch() reads it
    struct sigaction earlierInt {};
    struct sigaction earlierTerm {};
};

InterruptionLog::InterruptionLog(std::string_view workflow)
    : workflow_(workflow), watch_(std::make_unique<Watch>()) {
    int* pipe = watch_->pipe;
    if (::pipe2(pipe, O_CLOEXEC) != 0) return;
    try {
        watcher_ = std::thread([this] { watch(); });
    } catch (const std::exception&) {
        ::close(pipe[0]);
        ::close(pipe[1]);
        pipe[0] = pipe[1] = -1;
        return;
    }
    signalWriteEnd.store(pipe[1]);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &watch_->earlierInt);
    ::sigaction(SIGTERM, &action, &watch_->earlierTerm);
}

InterruptionLog::~InterruptionLog() {
    if (!watcher_.joinable()) return;
    ::sigaction(SIGINT, &watch_->earlierInt, nullptr);
    ::sigaction(SIGTERM, &watch_->earlierTerm, nullptr);
    signalWriteEnd.store(-1);
    ::close(watch_->pipe[1]);  // the watcher reads the end of the pipe and returns
    watcher_.join();
    ::close(watch_->pipe[0]);
}

void InterruptionLog::watch() {
    unsigned char byte = 0;
    while (true) {
        ssize_t n = ::read(watch_->pipe[0], &byte, 1);
        if (n == 1) {
            logInterruption(byte == SIGINT ? "SIGINT" : "SIGTERM");
            endBy(byte);
        }
        if (n == 0 || (n < 0 && errno != EINTR)) return;
    }
}

}  // namespace orvella::cmd
