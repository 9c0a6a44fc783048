/*
 * Runs a function in a forked child and steers it through two pipes. The child writes one byte
 * when its setup is done, then blocks until the parent closes the other pipe, and exits with 0.
 * The parent calls WaitReady, then Finish.
 */
#include "forked_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace orvella::logging::testing {

// The condition is tested before the clock, so even a zero timeout checks it once.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

ForkedProcess::ForkedProcess(const std::function<void()>& setUp) {
    int ready[2];
    int finish[2];
    if (::pipe(ready) != 0 || ::pipe(finish) != 0) throw std::runtime_error("pipe failed");
    // Output still buffered here would be copied into the child and written twice.
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::close(ready[0]);
        ::close(finish[1]);
        ::alarm(90);  // watchdog: a hung child ends itself
        setUp();
        char byte = 'r';
        (void)!::write(ready[1], &byte, 1);
        (void)!::read(finish[0], &byte, 1);
        // _exit does not flush stdio, so it is done here.
        std::fflush(nullptr);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(finish[0]);
    readyRead_ = ready[0];
    finishWrite_ = finish[1];
}

ForkedProcess::~ForkedProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (readyRead_ >= 0) ::close(readyRead_);
    if (finishWrite_ >= 0) ::close(finishWrite_);
}

bool ForkedProcess::WaitReady(std::chrono::milliseconds timeout) {
    pollfd descriptor{readyRead_, POLLIN, 0};
    if (::poll(&descriptor, 1, static_cast<int>(timeout.count())) != 1) return false;
    char byte = 0;
    // A child that died during setup gives end of file, so read returns 0 and the result is false.
    return ::read(readyRead_, &byte, 1) == 1;
}

int ForkedProcess::Finish(std::chrono::milliseconds timeout) {
    ::close(finishWrite_);
    finishWrite_ = -1;
    int status = 0;
    bool ended = WaitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, timeout);
    if (!ended) return -1;
    // Already reaped, so the destructor must not signal this pid.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace orvella::logging::testing
