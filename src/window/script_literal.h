// Text placed into page script as a string literal.
#pragma once

#include <string>
#include <string_view>

namespace orvella::window {

// `text` as a single-quoted script string literal that evaluates to the same text. Quotes,
// backslashes, line terminators and control characters are escaped; everything else, including
// multi-byte characters, is kept byte for byte, so plain sentences come through unchanged.
std::string ScriptStringLiteral(std::string_view text);

}  // namespace orvella::window
