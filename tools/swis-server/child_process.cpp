/*
 * Starts a program with its output on a pipe, waits for its line saying that it listens, and stops
 * it again. The caller owns what SpawnWithOutputPipe returns: the descriptor has to be closed and
 * the process ended with StopChild, also after AwaitListening throws.
 */
#include "swis-server/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace orvella::swis {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kStartTimeout = std::chrono::seconds(30);
constexpr auto kStopTimeout = std::chrono::seconds(15);

}  // namespace

Child SpawnWithOutputPipe(const std::vector<std::string>& args) {
    int pipeFds[2];
    // Close-on-exec keeps both original descriptors out of the child; the copy that dup2 makes on
    // standard output stays open there.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Without closing the parent's write end, read would never report the end of output when the
    // child dies.
    close(pipeFds[1]);
    if (failed != 0) {
        close(pipeFds[0]);
        throw std::runtime_error("cannot start " + args[0]);
    }
    return {pid, pipeFds[0]};
}

int StopChild(pid_t pid) {
    // For kill, 0 and negative values address process groups or many processes, so they must not
    // reach it.
    if (pid <= 0) return -1;
    kill(pid, SIGTERM);
    auto deadline = Clock::now() + kStopTimeout;
    int status = 0;
    while (Clock::now() < deadline) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

std::string AwaitListening(int stdoutFd, const std::string& name) {
    std::string line;
    auto deadline = Clock::now() + kStartTimeout;
    while (line.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd polled{stdoutFd, POLLIN, 0};
        // The deadline covers the whole line, which may arrive in pieces. The test for remaining
        // time comes first because poll treats a negative timeout as endless.
        if (left.count() <= 0 || poll(&polled, 1, static_cast<int>(left.count())) <= 0)
            throw std::runtime_error(name + " did not report that it listens");
        char buffer[256];
        ssize_t got = read(stdoutFd, buffer, sizeof buffer);
        if (got <= 0) throw std::runtime_error(name + " ended before it listened");
        line.append(buffer, static_cast<std::size_t>(got));
    }
    // Output after the first line that came in the same read is dropped.
    line.resize(line.find('\n'));
    const std::string prefix = name + " listening on ";
    if (!line.starts_with(prefix))
        throw std::runtime_error(name + " printed an unexpected line: " + line);
    return line.substr(prefix.size());
}

}  // namespace orvella::swis
