#include "program_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace orvella::testing {

ProgramProcess::ProgramProcess(const std::vector<std::string>& args,
                               const std::vector<std::string>& extraEnv,
                               const std::vector<std::string>& unset) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        std::string name = text.substr(0, text.find('='));
        if (std::find(unset.begin(), unset.end(), name) == unset.end()) env.push_back(text);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<std::string> argv = {std::string(ORVELLA_BINARY_DIR) + "/orvella-solarwinds-setup"};
    argv.insert(argv.end(), args.begin(), args.end());

    std::vector<char*> argvPointers, envPointers;
    for (auto& arg : argv) argvPointers.push_back(arg.data());
    argvPointers.push_back(nullptr);
    for (auto& entry : env) envPointers.push_back(entry.data());
    envPointers.push_back(nullptr);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const int failed = ::posix_spawn(&pid_, argvPointers[0], &actions, nullptr, argvPointers.data(),
                                     envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (failed != 0) {
        ::close(pipeFds[0]);
        throw std::runtime_error("cannot start " + argv[0]);
    }
    reader_ = std::thread([this, fd = pipeFds[0]] { readOutput(fd); });
}

ProgramProcess::~ProgramProcess() {
    if (WaitForExit(std::chrono::seconds(0)) == -1 && exitStatus_ == -1) {
        ::kill(pid_, SIGTERM);
        if (WaitForExit(std::chrono::seconds(5)) == -1) {
            ::kill(pid_, SIGKILL);
            WaitForExit(std::chrono::seconds(5));
        }
    }
    reader_.join();
}

void ProgramProcess::readOutput(int fd) {
    char buffer[4096];
    std::string partial;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        std::lock_guard lock(mutex_);
        output_.append(buffer, static_cast<std::size_t>(n));
        partial.append(buffer, static_cast<std::size_t>(n));
        for (auto end = partial.find('\n'); end != std::string::npos; end = partial.find('\n')) {
            lines_.push_back(partial.substr(0, end));
            partial.erase(0, end + 1);
        }
        changed_.notify_all();
    }
    ::close(fd);
    std::lock_guard lock(mutex_);
    if (!partial.empty()) lines_.push_back(partial);
    ended_ = true;
    changed_.notify_all();
}

int ProgramProcess::WaitForLine(const std::string& text, std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    int found = -1;
    changed_.wait_for(lock, limit, [&] {
        for (std::size_t i = 0; i < lines_.size(); ++i)
            if (lines_[i].find(text) != std::string::npos) return found = static_cast<int>(i), true;
        return ended_;
    });
    return found;
}

std::vector<std::string> ProgramProcess::Lines() {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::string ProgramProcess::Output() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [this] { return ended_; });
    return output_;
}

int ProgramProcess::WaitForExit(std::chrono::seconds limit) {
    if (exitStatus_ != -1) return exitStatus_;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return exitStatus_;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return -1;
}

}  // namespace orvella::testing
