// Which characters are letters, by the system's Unicode classification.
//
// Thread-safety: safe from any thread.
#pragma once

namespace orvella::platform {

// True when the Unicode code point `c` is a letter of any alphabet; false when the system cannot
// classify it.
bool IsLetter(char32_t c);

}  // namespace orvella::platform
