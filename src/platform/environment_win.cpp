#include <windows.h>

#include "platform/environment.h"
#include "platform/wide_text_win.h"

namespace orvella::platform {

// The process's environment block itself, which the C runtime's variables (_putenv included)
// keep up to date: the one place that holds every value whole.
std::optional<std::string> EnvironmentValue(std::string_view name) {
    const std::wstring wideName = WideFromUtf8(name);
    std::wstring value(256, L'\0');
    for (;;) {
        ::SetLastError(ERROR_SUCCESS);
        DWORD length = ::GetEnvironmentVariableW(wideName.c_str(), value.data(),
                                                 static_cast<DWORD>(value.size()));
        if (length == 0) {
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        // Too small a buffer gives the size needed, the terminating zero included.
        if (length < value.size()) {
            value.resize(length);
            return Utf8FromWide(value);
        }
        value.resize(length);
    }
}

}  // namespace orvella::platform
