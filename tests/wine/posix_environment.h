// The POSIX calls of the shared test suites that the Windows C runtime names differently, for the
// Windows build of those suites (forced into each of their files by tests/wine/CMakeLists.txt).
// The C runtime cannot hold an empty variable: setting one to "" removes it, which the program
// treats alike.
#pragma once

#include <stdlib.h>
#include <time.h>

inline int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && getenv(name) != nullptr) return 0;
    return _putenv_s(name, value);
}

inline int unsetenv(const char* name) {
    return _putenv_s(name, "");
}
