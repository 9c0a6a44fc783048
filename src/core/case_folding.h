// Comparing texts without regard to letter case. Only ASCII letters are folded: what the program
// compares this way (command words, URL schemes, host names, JSON member names) is ASCII, and
// folding must not depend on the process's locale.
#pragma once

#include <string>
#include <string_view>

namespace orvella {

// `text` with "A" to "Z" made lower case; every other byte unchanged.
std::string AsciiLowerCase(std::string_view text);

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace orvella
