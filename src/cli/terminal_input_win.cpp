#include "cli/terminal_input.h"

#include <windows.h>

#include <io.h>

#include "platform/console_win.h"
#include "platform/wide_text_win.h"

namespace orvella::cli {
namespace {

constexpr unsigned char kCtrlD = 4;
constexpr unsigned char kCtrlZ = 26;

HANDLE handleOf(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

bool isHighSurrogate(wchar_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

}  // namespace

struct TerminalInput::Saved {
    DWORD mode;
};

TerminalInput::TerminalInput(int in) : in_(in) {}
TerminalInput::~TerminalInput() = default;
TerminalInput::TerminalInput(TerminalInput&&) noexcept = default;
TerminalInput& TerminalInput::operator=(TerminalInput&&) noexcept = default;

// A console is read by character as UTF-16: its code page would garble whatever it cannot
// encode. In line mode the console ends a line with CR LF, of which the CR is dropped, and a line
// that starts with Ctrl-Z is the end of input, as for the C runtime. Anything else (a pipe, a
// file) is read byte by byte.
std::optional<unsigned char> TerminalInput::Next() {
    HANDLE in = handleOf(in_);
    DWORD mode = 0;
    while (pending_.empty()) {
        if (!::GetConsoleMode(in, &mode)) {
            unsigned char byte = 0;
            DWORD got = 0;
            if (!::ReadFile(in, &byte, 1, &got, nullptr) || got != 1) return std::nullopt;
            return byte;
        }
        wchar_t units[2] = {};
        DWORD got = 0;
        if (!::ReadConsoleW(in, units, 1, &got, nullptr) || got != 1) return std::nullopt;
        if (isHighSurrogate(units[0]) &&
            (!::ReadConsoleW(in, units + 1, 1, &got, nullptr) || got != 1)) {
            return std::nullopt;
        }
        bool lineMode = (mode & ENABLE_LINE_INPUT) != 0;
        if (lineMode && units[0] == L'\r') continue;
        if (lineMode && units[0] == kCtrlZ && atLineStart_) return std::nullopt;
        atLineStart_ = lineMode && units[0] == L'\n';
        pending_ = platform::Utf8FromWide(std::wstring_view(units, units[1] ? 2 : 1));
    }
    auto byte = static_cast<unsigned char>(pending_.front());
    pending_.erase(0, 1);
    return byte;
}

TerminalInput::RawMode TerminalInput::StartRaw() {
    HANDLE in = handleOf(in_);
    DWORD original = 0;
    if (!::GetConsoleMode(in, &original)) return RawMode::NotTerminal;
    DWORD raw = original & ~(ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT);
    if (!::SetConsoleMode(in, raw)) return RawMode::Failed;
    saved_ = std::make_unique<Saved>(Saved{original});
    return RawMode::On;
}

void TerminalInput::EndRaw() {
    if (!saved_) return;
    ::SetConsoleMode(handleOf(in_), saved_->mode);
    saved_.reset();
}

bool IsEndOfInputKey(unsigned char key) {
    return key == kCtrlD || key == kCtrlZ;
}

void InterruptProcess() {
    ::ExitProcess(platform::kControlCExitStatus);
}

}  // namespace orvella::cli
