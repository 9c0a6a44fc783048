#include "cmd/interruption.h"

#include <windows.h>

#include <atomic>

namespace orvella::cmd {
namespace {

// The InterruptionLog in scope, or null. The system calls the control handler on a thread of its
// own, so the handler can log and then let the system's own handling end the process.
std::atomic<InterruptionLog*> current{nullptr};
// Held by a handler while it logs, so that the object it uses outlives the logging.
std::mutex handling;

const char* causeOf(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
            return "Ctrl-C";
        case CTRL_BREAK_EVENT:
            return "Ctrl-Break";
        case CTRL_CLOSE_EVENT:
            return "the closing of its console";
        case CTRL_LOGOFF_EVENT:
            return "the user's logoff";
        case CTRL_SHUTDOWN_EVENT:
            return "the system's shutdown";
        default:
            return "a console control event";
    }
}

}  // namespace

struct InterruptionLog::Watch {
    // The control handler: logs and then returns FALSE, so that the next handler (the program's
    // own, platform::EndOnConsoleInterrupt, or else the system's) ends the process as it would
    // have without this one.
    static BOOL WINAPI onControl(DWORD event) {
        std::lock_guard lock(handling);
        if (InterruptionLog* log = current.load()) log->logInterruption(causeOf(event));
        return FALSE;
    }
};

InterruptionLog::InterruptionLog(std::string_view workflow) : workflow_(workflow) {
    current.store(this);
    ::SetConsoleCtrlHandler(Watch::onControl, TRUE);
}

InterruptionLog::~InterruptionLog() {
    ::SetConsoleCtrlHandler(Watch::onControl, FALSE);
    current.store(nullptr);
    std::lock_guard wait(handling);  // a handler still logging finishes first
}

void InterruptionLog::watch() {}

}  // namespace orvella::cmd
