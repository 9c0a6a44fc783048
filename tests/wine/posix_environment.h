// The POSIX calls of the shared test suites that the Windows C runtime names differently, for the
// Windows build of those suites (forced into each of their files by tests/wine/CMakeLists.txt).
// The suites' values are UTF-8, as the program reads them (platform/environment.h): they are set
// wide, never through the ANSI code page. The C runtime cannot hold an empty variable: setting one
// to "" removes it, which the program treats alike.
#pragma once

#include <stdlib.h>
#include <time.h>

#include "platform/wide_text_win.h"

inline int setenv(const char* name, const char* value, int overwrite) {
    using orvella::platform::WideFromUtf8;
    if (!overwrite && _wgetenv(WideFromUtf8(name).c_str()) != nullptr) return 0;
    return _wputenv_s(WideFromUtf8(name).c_str(), WideFromUtf8(value).c_str());
}

inline int unsetenv(const char* name) {
    return _wputenv_s(orvella::platform::WideFromUtf8(name).c_str(), L"");
}
