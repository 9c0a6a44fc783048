/*
 * Runs a program on a pseudo-terminal and collects its output without a background reader. The
 * constructor forks the program; the waiting methods then loop over pump, which polls the terminal
 * and the optional stderr pipe, appends to output_ and stderr_, and checks the watchdog deadline.
 * reap stores the final status in waitStatus_. Once that is set the pid may belong to another
 * process, so signals are sent only while it is empty.
 */
#include "support/pty_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace orvella::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// An entry without '=' is returned whole, because find then gives npos.
std::string envName(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

// The child's environment: ours without the removed and overridden names, plus the given entries.
std::vector<std::string> childEnvironment(const PtyOptions& options) {
    // Overridden names are dropped too, so that no inherited duplicate stands before the new
    // entry: with env {"A=2"}, an inherited "A=1" is left out and only "A=2" remains.
    std::vector<std::string> dropped = options.unsetEnv;
    for (const std::string& entry : options.env) dropped.push_back(envName(entry));
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (std::ranges::find(dropped, envName(entry)) == dropped.end()) env.push_back(entry);
    }
    env.insert(env.end(), options.env.begin(), options.env.end());
    return env;
}

// The result points into `texts`, which must stay alive and unchanged while it is used. The final
// null ends the array, as execve requires.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (std::string& text : texts) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

void setNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void execChild(char** argv, char** envp, int stderrWrite) {
    termios settings{};
    if (::tcgetattr(STDIN_FILENO, &settings) == 0) {
        // With ONLCR set, the terminal would turn each "\n" the program writes into "\r\n".
        settings.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &settings);
    }
    // The copy made by dup2 does not inherit close-on-exec, so standard error survives execve
    // while the original pipe ends close.
    if (stderrWrite >= 0) {
        ::dup2(stderrWrite, STDERR_FILENO);
        ::close(stderrWrite);
    }
    // Blocked and ignored signals carry over through execve, so whatever the test process had set
    // is undone here; otherwise Ctrl-C might not interrupt the program.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGPIPE, SIG_DFL);
    ::execve(argv[0], argv, envp);
    // Reached only when execve fails. Unlike exit, it runs no exit handlers and flushes no stdio
    // buffers copied from the parent.
    _exit(127);
}

// Appends what `fd` has to `sink`; false once it has reached its end.
bool drain(int fd, std::string& sink) {
    char buffer[4096];
    // Reads until EAGAIN, so `fd` must be non-blocking; on a blocking one this loop would hang
    // once the data ran out.
    while (true) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            sink.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) return true;
        return false;  // end of file, or EIO once the program has closed the terminal
    }
}

}  // namespace

PtyProcess::PtyProcess(const std::string& program, const std::vector<std::string>& args,
                       PtyOptions options)
    : deadline_(Clock::now() + options.watchdog) {
    std::vector<std::string> argvTexts{program};
    argvTexts.insert(argvTexts.end(), args.begin(), args.end());
    std::vector<std::string> envTexts = childEnvironment(options);
    std::vector<char*> argv = pointers(argvTexts);
    // Both arrays are complete before the fork, so the child has no memory to allocate.
    std::vector<char*> envp = pointers(envTexts);

    int errPipe[2] = {-1, -1};
    if (options.separateStderr && ::pipe2(errPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot create the stderr pipe");
    pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ < 0) throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
    if (pid_ == 0) execChild(argv.data(), envp.data(), errPipe[1]);
    // The parent gives up its copy of the write end, without which the pipe would never report end
    // of file.
    if (options.separateStderr) {
        ::close(errPipe[1]);
        stderrPipe_ = errPipe[0];
        setNonBlocking(stderrPipe_);
    }
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    setNonBlocking(master_);
}

PtyProcess::~PtyProcess() {
    if (!waitStatus_) {
        ::kill(pid_, SIGKILL);
        // Blocks until the killed child is collected, so no zombie is left behind.
        reap(true);
    }
    if (master_ >= 0) ::close(master_);
    if (stderrPipe_ >= 0) ::close(stderrPipe_);
}

void PtyProcess::Write(std::string_view keys) {
    while (!keys.empty()) {
        ssize_t written = ::write(master_, keys.data(), keys.size());
        if (written > 0) {
            keys.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && (errno == EAGAIN || errno == EINTR)) {
            // The terminal's input is full. Reading output meanwhile lets a program that is itself
            // stuck writing go on and take the keys.
            pump(milliseconds(10));
        } else {
            return;  // the terminal is gone
        }
    }
}

bool PtyProcess::pump(milliseconds timeout) {
    killIfOverdue();
    std::vector<pollfd> fds;
    if (!masterDone_) fds.push_back({master_, POLLIN, 0});
    if (stderrPipe_ >= 0) fds.push_back({stderrPipe_, POLLIN, 0});
    if (fds.empty()) return false;
    // A timeout or an interrupted poll counts as "more may come"; callers check their own clocks.
    if (::poll(fds.data(), fds.size(), static_cast<int>(timeout.count())) <= 0) return true;
    for (const pollfd& p : fds) {
        // Hangups and errors show up here too, though only POLLIN was asked for; drain then finds
        // the end.
        if (p.revents == 0) continue;
        if (p.fd == master_) {
            // A finished terminal is left out of later polls but stays open, so its settings can
            // still be read.
            masterDone_ = !drain(master_, output_);
        } else if (!drain(stderrPipe_, stderr_)) {
            ::close(stderrPipe_);
            stderrPipe_ = -1;
        }
    }
    return !masterDone_ || stderrPipe_ >= 0;
}

bool PtyProcess::WaitFor(std::string_view text, milliseconds timeout) {
    auto end = Clock::now() + timeout;
    while (true) {
        // Searches all unmatched output each time, so text split over two reads is found. If
        // output_ is "ab\ncd", matching "ab" sets matchEnd_ to 2, and another "ab" must come after
        // that.
        if (auto at = output_.find(text, matchEnd_); at != std::string::npos) {
            matchEnd_ = at + text.size();
            return true;
        }
        auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now());
        // Tested after the search, so text already collected matches even with a zero timeout.
        if (left <= milliseconds(0) || masterDone_) return false;
        pump(std::min(left, milliseconds(50)));
    }
}

ExitResult PtyProcess::Wait(milliseconds timeout) {
    auto end = Clock::now() + timeout;
    // Output is read before the exit status is sought, since a program blocked on a full terminal
    // could not end.
    while (Clock::now() < end && pump(milliseconds(50))) {
    }
    bool timedOut = false;
    while (!waitStatus_) {
        // Checked before the clock, so a program that has already ended is not reported as timed
        // out.
        reap(false);
        if (waitStatus_) break;
        if (Clock::now() >= end) {
            ::kill(pid_, SIGKILL);
            timedOut = true;
            reap(true);
            break;
        }
        pump(milliseconds(20));
    }
    ExitResult result;
    result.timedOut = timedOut || killedByWatchdog_;
    if (WIFEXITED(*waitStatus_)) {
        result.exited = true;
        result.status = WEXITSTATUS(*waitStatus_);
    } else if (WIFSIGNALED(*waitStatus_)) {
        result.signal = WTERMSIG(*waitStatus_);
    }
    return result;
}

std::optional<termios> PtyProcess::TerminalSettings() const {
    termios settings{};
    if (::tcgetattr(master_, &settings) != 0) return std::nullopt;
    return settings;
}

bool PtyProcess::WaitForSettings(const std::function<bool(const termios&)>& condition,
                                 milliseconds timeout) {
    auto end = Clock::now() + timeout;
    while (true) {
        if (auto settings = TerminalSettings(); settings && condition(*settings)) return true;
        if (Clock::now() >= end) return false;
        // With both ends finished pump returns at once, so the sleep keeps this loop from
        // spinning.
        if (!pump(milliseconds(10))) std::this_thread::sleep_for(milliseconds(10));
    }
}

void PtyProcess::killIfOverdue() {
    if (waitStatus_ || Clock::now() < deadline_) return;
    ::kill(pid_, SIGKILL);
    killedByWatchdog_ = true;
}

void PtyProcess::reap(bool block) {
    int status = 0;
    pid_t done;
    do {
        // With WNOHANG, waitpid gives 0 while the child still runs, and waitStatus_ stays empty.
        done = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == pid_) waitStatus_ = status;
}

}  // namespace orvella::testing
