#include "cmd/interruption.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>

#include "logging/log.h"

namespace orvella::cmd {
namespace {

// The handler only writes the signal's number into a pipe (all a handler may safely do); a thread
// reads it, logs, and ends the process by the signal.
int signalPipe[2] = {-1, -1};
struct sigaction earlierInt {};
struct sigaction earlierTerm {};

std::mutex progressMutex;
std::string lastProgress;  // guarded by progressMutex
std::string workflowName;  // set on the main thread before the watcher starts

void onSignal(int number) {
    int saved = errno;
    unsigned char byte = static_cast<unsigned char>(number);
    (void)!::write(signalPipe[1], &byte, 1);
    errno = saved;
}

std::string doneSoFar() {
    std::lock_guard lock(progressMutex);
    return lastProgress.empty() ? std::string("nothing reported yet") : lastProgress;
}

[[noreturn]] void endBy(int number) {
    logging::Errorf("The %s was interrupted by %s; done so far: %s", workflowName,
                    number == SIGINT ? "SIGINT" : "SIGTERM", doneSoFar());
    ::signal(number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(number);
    ::_exit(128 + number);  // only reached if the signal is blocked elsewhere
}

void watch() {
    unsigned char byte = 0;
    while (true) {
        ssize_t n = ::read(signalPipe[0], &byte, 1);
        if (n == 1) endBy(byte);
        if (n == 0 || (n < 0 && errno != EINTR)) return;
    }
}

bool startWatcher() {
    if (signalPipe[0] >= 0) return true;
    if (::pipe2(signalPipe, O_CLOEXEC) != 0) return false;
    try {
        std::thread(watch).detach();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

}  // namespace

InterruptionLog::InterruptionLog(std::string_view workflow) {
    workflowName = std::string(workflow);
    if (!startWatcher()) return;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &earlierInt);
    ::sigaction(SIGTERM, &action, &earlierTerm);
}

InterruptionLog::~InterruptionLog() {
    ::sigaction(SIGINT, &earlierInt, nullptr);
    ::sigaction(SIGTERM, &earlierTerm, nullptr);
}

void InterruptionLog::Note(std::string progress) {
    std::lock_guard lock(progressMutex);
    lastProgress = std::move(progress);
}

}  // namespace orvella::cmd
