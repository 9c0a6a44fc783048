// An install or uninstall ended by SIGINT or SIGTERM still leaves its trace in the log: which
// workflow it was, the signal, and how far it got (its last progress), logged before the process
// ends by the signal as it would have without this (so the shell still sees 130 for Ctrl-C). On
// Windows the same for Ctrl-C, Ctrl-Break and the closing of the console window, after which the
// process ends with the status of a process ended by Ctrl-C (0xC000013A).
//
// Thread-safety: the object is made and ended on the main thread, one at a time; Note may be
// called from any thread while it exists.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace orvella::cmd {

class InterruptionLog {
  public:
    // From now until the object goes, SIGINT and SIGTERM are logged for `workflow` ("install").
    explicit InterruptionLog(std::string_view workflow);
    // Puts the signals' earlier handling back.
    ~InterruptionLog();
    InterruptionLog(const InterruptionLog&) = delete;
    InterruptionLog& operator=(const InterruptionLog&) = delete;

    // What the workflow has done so far: every progress report the pacer took, in its text.
    void Note(std::string progress);

  private:
    struct Watch;  // the system's means of hearing of the interruption
    void watch();
    void logInterruption(std::string_view cause);
    std::string doneSoFar();

    std::string workflow_;
    std::mutex mutex_;
    std::string lastProgress_;  // guarded by mutex_
    std::unique_ptr<Watch> watch_;
    std::thread watcher_;
};

}  // namespace orvella::cmd
