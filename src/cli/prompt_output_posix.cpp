/*
 * Picks where prompts go on first use and keeps that choice in fd_ for later writes.
 */
#include "cli/prompt_output.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/fd_output.h"

namespace orvella::cli {

PromptOutput::~PromptOutput() {
    if (ownsFd_) ::close(fd_);
}

int PromptOutput::Fd() {
    if (fd_ >= 0) return fd_;
    if (::isatty(STDOUT_FILENO) == 1) return fd_ = STDOUT_FILENO;
    // Fails (ENXIO) for a process without a controlling terminal.
    fd_ = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    // Only a descriptor opened here is owned, so the destructor leaves the standard streams and a
    // caller's descriptor open.
    ownsFd_ = fd_ >= 0;
    if (!ownsFd_) fd_ = STDERR_FILENO;
    return fd_;
}

void PromptOutput::Write(std::string_view text) {
    platform::WriteAll(Fd(), text);
}

}  // namespace orvella::cli
