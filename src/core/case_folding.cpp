/*
 * Both functions fold through one per-byte rule, so they agree on which letters match.
 */
#include "core/case_folding.h"

#include <algorithm>

namespace orvella {
namespace {

// Bytes of 128 or more fall outside the range, leaving UTF-8 text intact.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string AsciiLowerCase(std::string_view text) {
    std::string folded(text);
    std::ranges::transform(folded, folded.begin(), lower);
    return folded;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace orvella
