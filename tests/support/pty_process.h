// Drives a program on a pseudo-terminal, as a user at a terminal would: start it, type keys,
// wait for text to appear, collect everything shown, and learn how it ended.
//
//   orvella::testing::PtyProcess p(ORVELLA_BINARY_DIR "/orvella-solarwinds-setup", {"install"},
//                                  {.unsetEnv = {"HTTP_PROXY"}, .separateStderr = true});
//   ASSERT_TRUE(p.WaitFor("Please enter 'ov_api_token' (Orvella API Token):\n"));
//   p.Write("token\r");                     // "\r" is the Enter key
//   orvella::testing::ExitResult end = p.Wait();
//   EXPECT_TRUE(end.Exited(1));
//   EXPECT_EQ(p.Stderr(), "");
//
// The program's standard input, output and error are the terminal, except that with
// `separateStderr` its standard error is a pipe, collected in Stderr(). The terminal starts with
// the usual settings of a fresh terminal (line editing, echo, Ctrl-C interrupts) except that
// output line feeds are left alone: Output() holds the program's bytes as written, mixed with the
// terminal's echo of typed keys (typed "\r" echoes as "\n").
//
// Every wait is bounded: WaitFor and Wait take a timeout, and a watchdog kills the program
// (SIGKILL) once `watchdog` has passed since the start, whatever the test does. The destructor
// kills a program that is still running and reaps it. Not thread-safe; use from one thread.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/exit_result.h"

namespace orvella::testing {

struct PtyOptions {
    std::vector<std::string> env;       // "NAME=value" set in the program's environment
    std::vector<std::string> unsetEnv;  // names removed from the program's environment
    bool separateStderr = false;        // standard error to a pipe instead of the terminal
    std::chrono::milliseconds watchdog{std::chrono::seconds(60)};
};

class PtyProcess {
  public:
    // Starts `program` with `args` (without the program name). Throws std::runtime_error when the
    // terminal or the process cannot be created; a program that cannot be executed exits 127.
    PtyProcess(const std::string& program, const std::vector<std::string>& args,
               PtyOptions options = {});
    ~PtyProcess();
    PtyProcess(const PtyProcess&) = delete;
    PtyProcess& operator=(const PtyProcess&) = delete;

    // Types `keys` on the terminal.
    void Write(std::string_view keys);

    // Reads until `text` appears in Output() after the end of the previous match (initially from
    // the start); true when it did before `timeout` or the end of output.
    bool WaitFor(std::string_view text,
                 std::chrono::milliseconds timeout = std::chrono::seconds(15));

    // Reads all output until the program has closed the terminal (and the stderr pipe) and waits
    // for its end; kills it (SIGKILL) and reports timedOut if it has not ended by `timeout`.
    ExitResult Wait(std::chrono::milliseconds timeout = std::chrono::seconds(15));

    // Everything shown on the terminal so far, and everything written to the stderr pipe.
    const std::string& Output() const { return output_; }
    const std::string& Stderr() const { return stderr_; }
    // Output() from the end of the previous WaitFor match.
    std::string OutputSinceMatch() const { return output_.substr(matchEnd_); }

    // The terminal's current settings (readable after the program has ended, too).
    std::optional<termios> TerminalSettings() const;
    // Waits until the terminal's settings satisfy `condition`, e.g. until the program has switched
    // echo off before typing a password; reads output meanwhile. False on timeout.
    bool WaitForSettings(const std::function<bool(const termios&)>& condition,
                         std::chrono::milliseconds timeout = std::chrono::seconds(15));
    pid_t Pid() const { return pid_; }

  private:
    // Reads what is available within `timeout`; false when nothing more can come.
    bool pump(std::chrono::milliseconds timeout);
    void killIfOverdue();
    void reap(bool block);

    pid_t pid_ = -1;
    int master_ = -1;
    bool masterDone_ = false;  // the program has closed the terminal
    int stderrPipe_ = -1;
    std::string output_;
    std::string stderr_;
    std::size_t matchEnd_ = 0;
    std::chrono::steady_clock::time_point deadline_;
    bool killedByWatchdog_ = false;
    std::optional<int> waitStatus_;
};

}  // namespace orvella::testing
