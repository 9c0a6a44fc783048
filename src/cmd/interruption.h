// An install or uninstall ended by SIGINT or SIGTERM still leaves its trace in the log: which
// workflow it was, the signal, and how far it got (its last progress), logged before the process
// ends by the signal as it would have without this (so the shell still sees 130 for Ctrl-C).
//
// Thread-safety: the scope is made and ended on the main thread; Note may be called from any
// thread.
#pragma once

#include <string>
#include <string_view>

namespace orvella::cmd {

class InterruptionLog {
  public:
    // From now until the object goes, SIGINT and SIGTERM are logged for `workflow` ("install").
    explicit InterruptionLog(std::string_view workflow);
    // Puts the signals' earlier handling back.
    ~InterruptionLog();
    InterruptionLog(const InterruptionLog&) = delete;
    InterruptionLog& operator=(const InterruptionLog&) = delete;

    // What the workflow has done so far, as its progress line says it.
    static void Note(std::string progress);
};

}  // namespace orvella::cmd
