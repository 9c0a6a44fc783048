#include "cmd/interruption.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "logging/log.h"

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

}  // namespace

InterruptionLog::InterruptionLog(std::string_view workflow) : workflow_(workflow) {
    if (::pipe2(pipe_, O_CLOEXEC) != 0) return;
    try {
        watcher_ = std::thread([this] { watch(); });
    } catch (const std::exception&) {
        ::close(pipe_[0]);
        ::close(pipe_[1]);
        pipe_[0] = pipe_[1] = -1;
        return;
    }
    signalWriteEnd.store(pipe_[1]);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &earlierInt_);
    ::sigaction(SIGTERM, &action, &earlierTerm_);
}

InterruptionLog::~InterruptionLog() {
    if (!watcher_.joinable()) return;
    ::sigaction(SIGINT, &earlierInt_, nullptr);
    ::sigaction(SIGTERM, &earlierTerm_, nullptr);
    signalWriteEnd.store(-1);
    ::close(pipe_[1]);  // the watcher reads the end of the pipe and returns
    watcher_.join();
    ::close(pipe_[0]);
}

void InterruptionLog::Note(std::string progress) {
    std::lock_guard lock(mutex_);
    lastProgress_ = std::move(progress);
}

std::string InterruptionLog::doneSoFar() {
    std::lock_guard lock(mutex_);
    return lastProgress_.empty() ? std::string("nothing reported yet") : lastProgress_;
}

void InterruptionLog::endBy(int number) {
    logging::Errorf("The %s was interrupted by %s; done so far: %s", workflow_,
                    number == SIGINT ? "SIGINT" : "SIGTERM", doneSoFar());
    ::signal(number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(number);
    ::_exit(128 + number);  // only reached if the signal is blocked elsewhere
}

void InterruptionLog::watch() {
    unsigned char byte = 0;
    while (true) {
        ssize_t n = ::read(pipe_[0], &byte, 1);
        if (n == 1) endBy(byte);
        if (n == 0 || (n < 0 && errno != EINTR)) return;
    }
}

}  // namespace orvella::cmd
