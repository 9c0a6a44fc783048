// Fixtures of the logging tests: the shared file helpers, and a child process for the tests that
// set up process-wide logging (InitLogger, the signal mask), so that the test process itself is
// untouched.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/files.h"

namespace orvella::logging::testing {

using orvella::testing::ListFolder;
using orvella::testing::ReadFile;
using orvella::testing::TempFolder;
using orvella::testing::WriteFile;

// Polls `condition` until it holds or `timeout` passes; returns its last value.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));

// A child process that runs `setUp`, reports that it is ready and then waits until Finish. The
// child ends itself after a watchdog time; the destructor kills a child that is still running.
class ForkedProcess {
  public:
    explicit ForkedProcess(const std::function<void()>& setUp);
    ~ForkedProcess();
    ForkedProcess(const ForkedProcess&) = delete;
    ForkedProcess& operator=(const ForkedProcess&) = delete;

    pid_t pid() const { return pid_; }
    // True once the child has finished `setUp`.
    bool WaitReady(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // Lets the child end and returns its exit code; -1 if it was ended by a signal or hung.
    int Finish(std::chrono::milliseconds timeout = std::chrono::seconds(30));

  private:
    pid_t pid_ = -1;
    int readyRead_ = -1;
    int finishWrite_ = -1;
};

}  // namespace orvella::logging::testing
