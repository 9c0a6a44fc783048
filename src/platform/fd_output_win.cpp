#include "platform/fd_output.h"

#include <windows.h>

#include <io.h>

#include "platform/wide_text_win.h"

namespace orvella::platform {

// A console is written in UTF-16, so that the text shows as the UTF-8 it is whatever the
// console's code page; anything else gets the bytes as they are.
void WriteAll(int fd, std::string_view text) {
    auto out = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (out == INVALID_HANDLE_VALUE || text.empty()) return;
    DWORD mode = 0;
    if (::GetConsoleMode(out, &mode)) {
        std::wstring wide = platform::WideFromUtf8(text);
        std::wstring_view rest(wide);
        while (!rest.empty()) {
            DWORD written = 0;
            if (!::WriteConsoleW(out, rest.data(), static_cast<DWORD>(rest.size()), &written,
                                 nullptr) ||
                written == 0) {
                return;
            }
            rest.remove_prefix(written);
        }
        return;
    }
    while (!text.empty()) {
        DWORD written = 0;
        if (!::WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
            written == 0) {
            return;
        }
        text.remove_prefix(written);
    }
}

}  // namespace orvella::platform
