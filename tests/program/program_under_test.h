// What the tests of the built program share: where the program is, how long one of its runs may
// take, and the prompt it shows for a missing option.
#pragma once

#include <termios.h>

#include <chrono>
#include <string>

namespace orvella {

inline const std::string kProgram = ORVELLA_BINARY_DIR "/orvella-solarwinds-setup";
inline constexpr auto kLimit = std::chrono::seconds(60);

// The prompt for option `name`, whose help text is `help`.
inline std::string prompt(const std::string& name, const std::string& help) {
    return "\nPlease enter '" + name + "' (" + help + "):\n";
}

// Whether the terminal's settings `t` leave typed characters unshown.
inline bool echoOff(const termios& t) {
    return (t.c_lflag & ECHO) == 0;
}

}  // namespace orvella
