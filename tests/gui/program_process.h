// The real program as a child process with its standard output on a pipe, read line by line.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvella::testing {

class ProgramProcess {
  public:
    // Starts the built orvella-solarwinds-setup with `args`, the test's environment without the
    // variables named in `unset` and with `extraEnv` ("NAME=value") added.
    ProgramProcess(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
                   const std::vector<std::string>& unset = {});
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    pid_t pid() const { return pid_; }

    // Waits until a line containing `text` has arrived; its index, or -1 after `limit`.
    int WaitForLine(const std::string& text, std::chrono::seconds limit);
    std::vector<std::string> Lines();
    // Everything the program wrote on standard output, once it has ended.
    std::string Output();

    // Waits for the program to end; its exit status, or -1 when it is still running after `limit`.
    int WaitForExit(std::chrono::seconds limit);

  private:
    void readOutput(int fd);

    pid_t pid_ = -1;
    int exitStatus_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    std::string output_;
    bool ended_ = false;
};

}  // namespace orvella::testing
