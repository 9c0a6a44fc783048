// Windows has no hang-up signal: the log rotates by size and when a start finds the file at its
// limit, and nothing else waits for a request to rotate.
#include "logging/hangup_signal.h"

#include <utility>

namespace orvella::logging {

void BlockHangUpSignal() {}

std::thread StartThreadWithHangUpBlocked(std::function<void()> body) {
    return std::thread(std::move(body));
}

void StartHangUpWatcher(std::function<void()>) {}

}  // namespace orvella::logging
