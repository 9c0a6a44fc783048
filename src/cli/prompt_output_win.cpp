#include "cli/prompt_output.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include "platform/descriptors.h"
#include "platform/fd_output.h"
#include "platform/process.h"

namespace orvella::cli {

PromptOutput::~PromptOutput() {
    if (ownsFd_) ::_close(fd_);
}

// The console's own screen buffer (CONOUT$) stands in for the controlling terminal: it is there
// while standard output is redirected, and missing for a process without a console.
int PromptOutput::Fd() {
    if (fd_ >= 0) return fd_;
    if (platform::IsTerminal(platform::kStandardOutput)) return fd_ = platform::kStandardOutput;
    HANDLE console =
        ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (console != INVALID_HANDLE_VALUE) {
        fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(console), _O_WRONLY | _O_BINARY);
        if (fd_ < 0) ::CloseHandle(console);
    }
    ownsFd_ = fd_ >= 0;
    if (!ownsFd_) fd_ = platform::kStandardError;
    return fd_;
}

void PromptOutput::Write(std::string_view text) {
    platform::WriteAll(Fd(), text);
}

}  // namespace orvella::cli
