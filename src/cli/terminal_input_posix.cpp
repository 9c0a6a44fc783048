/*
 * Reads a descriptor one byte at a time and switches its terminal into raw mode and back. StartRaw
 * keeps the earlier settings in saved_; EndRaw writes them back and clears it. Neither the
 * destructor nor InterruptProcess restores them, so EndRaw has to run first.
 */
#include "cli/terminal_input.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace orvella::cli {

struct TerminalInput::Saved {
    termios settings;
};

TerminalInput::TerminalInput(int in) : in_(in) {}
TerminalInput::~TerminalInput() = default;
TerminalInput::TerminalInput(TerminalInput&&) noexcept = default;
TerminalInput& TerminalInput::operator=(TerminalInput&&) noexcept = default;

// A descriptor left non-blocking by another program sharing the terminal is waited on rather than
// taken as the end.
std::optional<unsigned char> TerminalInput::Next() {
    unsigned char byte = 0;
    while (true) {
        ssize_t got = ::read(in_, &byte, 1);
        if (got == 1) return byte;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd ready{in_, POLLIN, 0};
            // Waits without a time limit; the next read then tells input from end or error.
            if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
        }
        return std::nullopt;
    }
}

TerminalInput::RawMode TerminalInput::StartRaw() {
    termios original{};
    if (::tcgetattr(in_, &original) != 0) return RawMode::NotTerminal;
    termios raw = original;
    ::cfmakeraw(&raw);
    // A read blocks until one byte arrives. With VMIN at 0 it could return 0 while nobody types,
    // which Next would take as end of input.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(in_, TCSANOW, &raw) != 0) return RawMode::Failed;
    // Saved only once the switch has worked, so EndRaw does nothing after Failed.
    saved_ = std::make_unique<Saved>(Saved{original});
    return RawMode::On;
}

void TerminalInput::EndRaw() {
    if (!saved_) return;
    ::tcsetattr(in_, TCSANOW, &saved_->settings);
    saved_.reset();
}

bool IsEndOfInputKey(unsigned char key) {
    return key == 4;  // Ctrl-D
}

void InterruptProcess() {
    // With the default action back in place, a handler installed earlier cannot swallow the
    // signal.
    std::signal(SIGINT, SIG_DFL);
    std::raise(SIGINT);
    _exit(130);  // only reached if SIGINT is blocked
}

}  // namespace orvella::cli
