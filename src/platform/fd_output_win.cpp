#include "platform/fd_output.h"

#include <windows.h>

#include <io.h>

#include "platform/wide_text_win.h"

namespace orvella::platform {

namespace {

WriteOutcome failedWrite() {
    DWORD error = ::GetLastError();
    return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE ? WriteOutcome::ReaderGone
                                                                : WriteOutcome::Failed;
}

}  // namespace

// A console is written in UTF-16, so that the text shows as the UTF-8 it is whatever the
// console's code page; anything else gets the bytes as they are. A program started without a
// standard stream (from a window) has no one to read it.
WriteOutcome WriteAll(int fd, std::string_view text) {
    if (text.empty()) return WriteOutcome::Written;
    auto out = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (out == INVALID_HANDLE_VALUE) return WriteOutcome::ReaderGone;
    DWORD mode = 0;
    if (::GetConsoleMode(out, &mode)) {
        std::wstring wide = platform::WideFromUtf8(text);
        std::wstring_view rest(wide);
        while (!rest.empty()) {
            DWORD written = 0;
            if (!::WriteConsoleW(out, rest.data(), static_cast<DWORD>(rest.size()), &written,
                                 nullptr) ||
                written == 0) {
                return WriteOutcome::Failed;
            }
            rest.remove_prefix(written);
        }
        return WriteOutcome::Written;
    }
    while (!text.empty()) {
        DWORD written = 0;
        if (!::WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
            written == 0) {
            return failedWrite();
        }
        text.remove_prefix(written);
    }
    return WriteOutcome::Written;
}

}  // namespace orvella::platform
