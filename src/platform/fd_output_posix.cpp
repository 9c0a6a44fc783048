/*
 * Hands the text to write until the descriptor has taken all of it, going on after whatever part
 * each call accepted.
 */
#include "platform/fd_output.h"

#include <unistd.h>

#include <cerrno>

namespace orvella::platform {

WriteOutcome WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        // Seen only when SIGPIPE does not end the process first, as its default action does.
        if (written < 0 && errno == EPIPE) return WriteOutcome::ReaderGone;
        if (written <= 0) return WriteOutcome::Failed;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return WriteOutcome::Written;
}

}  // namespace orvella::platform
