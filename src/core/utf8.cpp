/*
 * Decodes one sequence by its lead byte, and checks a whole text by repeating that until one is
 * invalid or none is left, so empty text is valid.
 */
#include "core/utf8.h"

namespace orvella {
namespace {

constexpr char32_t kRuneError = 0xFFFD;

}  // namespace

Utf8Sequence DecodeUtf8(std::string_view s) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char lead = byte(0);
    if (lead < 0x80) return {lead, 1, true};
    // 0x80 to 0xBF only continue a sequence, and 0xC0 and 0xC1 could only begin overlong ones.
    std::size_t width = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (width == 0 || lead > 0xF4 || s.size() < width) return {kRuneError, 1, false};
    // Clears the length bits of the lead: width 3 gives the mask 0x0F.
    char32_t rune = lead & (0x7F >> width);
    for (std::size_t i = 1; i < width; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return {kRuneError, 1, false};
        rune = (rune << 6) | (byte(i) & 0x3F);
    }
    // E0 80 AF would read as 0x2F, which takes one byte.
    bool overlong = (width == 3 && rune < 0x800) || (width == 4 && rune < 0x10000);
    bool surrogate = rune >= 0xD800 && rune <= 0xDFFF;
    if (overlong || surrogate || rune > 0x10FFFF) return {kRuneError, 1, false};
    return {rune, width, true};
}

bool IsValidUtf8(std::string_view text) {
    while (!text.empty()) {
        Utf8Sequence sequence = DecodeUtf8(text);
        if (!sequence.valid) return false;
        text.remove_prefix(sequence.width);
    }
    return true;
}

}  // namespace orvella
