// UTF-8 decoding and checking. Text a person gives the program is stored on servers that expect
// UTF-8, so it is checked up front instead of failing half-way through a run.
#pragma once

#include <cstddef>
#include <string_view>

namespace orvella {

struct Utf8Sequence {
    char32_t rune;
    std::size_t width;  // bytes taken from the text
    bool valid;
};

// The first UTF-8 sequence of non-empty `text`. An invalid one (a stray continuation byte, a
// truncated sequence, an overlong form, a surrogate, a value past U+10FFFF) yields U+FFFD, width 1
// and valid false, as Go's decoder does.
Utf8Sequence DecodeUtf8(std::string_view text);

bool IsValidUtf8(std::string_view text);

}  // namespace orvella
