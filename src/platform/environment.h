// Reading the process's environment as UTF-8 text, the form the program keeps every text in.
// Windows holds the environment as UTF-16: read through the C runtime's narrow functions, a value
// passes through the ANSI code page and loses every character outside it (a password then goes out
// as "????"), so the Windows build reads it wide and converts. POSIX systems hand the bytes over
// as they are.
//
// Thread-safety: safe to call from any thread while nothing changes the environment.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvella::platform {

// The value of the variable `name`; nothing when it is not set. A set but empty variable gives an
// empty string (Windows' C runtime cannot hold one, so there it reads as unset). On Windows a
// value that is not valid UTF-16 has U+FFFD in place of what cannot be converted.
std::optional<std::string> EnvironmentValue(std::string_view name);

// The value of the variable `name`, or nothing when it is unset or empty: what most settings
// mean by a variable that is not given.
inline std::optional<std::string> NonEmptyEnvironmentValue(std::string_view name) {
    auto value = EnvironmentValue(name);
    if (!value || value->empty()) return std::nullopt;
    return value;
}

}  // namespace orvella::platform
