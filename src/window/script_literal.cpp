/*
 * Builds a quoted script literal in one pass over the bytes, choosing an escape for each byte or
 * copying it unchanged.
 */
#include "window/script_literal.h"

#include <fmt/format.h>

namespace orvella::window {
namespace {

// U+2028 and U+2029 end a line in older script engines, even inside a string literal.
bool isLineSeparatorAt(std::string_view text, std::size_t i) {
    // The size check comes before text[i + 2] is read, so a text cut off after two bytes of the
    // sequence is copied as it stands.
    return text.substr(i, 2) == "\xE2\x80" && i + 2 < text.size() &&
           (text[i + 2] == '\xA8' || text[i + 2] == '\xA9');
}

}  // namespace

std::string ScriptStringLiteral(std::string_view text) {
    std::string out = "'";
    out.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\'' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            // Two digits are always written, so byte 0x07 followed by "1" gives \x071, which reads
            // back as the same two characters.
            out += fmt::format("\\x{:02X}", c);
        } else if (isLineSeparatorAt(text, i)) {
            out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '\'';
    return out;
}

}  // namespace orvella::window
