// What the interruption log keeps and writes, the same on every system; how each system hears of
// the interruption is in interruption_posix.cpp and interruption_win.cpp.
#include "cmd/interruption.h"
#include "logging/log.h"

namespace orvella::cmd {

void InterruptionLog::Note(std::string progress) {
    std::lock_guard lock(mutex_);
    lastProgress_ = std::move(progress);
}

std::string InterruptionLog::doneSoFar() {
    std::lock_guard lock(mutex_);
    return lastProgress_.empty() ? std::string("nothing reported yet") : lastProgress_;
}

void InterruptionLog::logInterruption(std::string_view cause) {
    logging::Errorf("The %s was interrupted by %s; done so far: %s", workflow_, cause, doneSoFar());
}

}  // namespace orvella::cmd
