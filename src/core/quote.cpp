/*
 * Renders text for display by decoding it one UTF-8 sequence at a time and keeping or escaping
 * each character. GoQuote and EscapeControls share the loop: DecodeUtf8 needs non-empty text, and
 * its width, at least 1, moves the loop on. They differ in what they escape: the quoting functions
 * go by isPrintable, EscapeControls by the narrower isControlOrBidi. Both spell such characters
 * through appendEscape, so an escaped control looks the same in either.
 */
#include "core/quote.h"

#include <cstdint>

#include "core/utf8.h"

namespace orvella {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Go's notion of printable for the characters a command line meets: ASCII graphic characters and
// the space, and every other character except controls, separators other than the ASCII space,
// format characters, private-use and non-characters.
bool isPrintable(char32_t r) {
    if (r < 0x80) return r >= 0x20 && r < 0x7F;
    if (r <= 0xA0 || r == 0xAD) return false;
    if ((r >= 0x600 && r <= 0x605) || r == 0x61C || r == 0x6DD || r == 0x70F || r == 0x1680 ||
        r == 0x180E)
        return false;
    if ((r >= 0x2000 && r <= 0x200F) || (r >= 0x2028 && r <= 0x202F) ||
        (r >= 0x205F && r <= 0x206F) || r == 0x3000)
        return false;
    if ((r >= 0xE000 && r <= 0xF8FF) || r == 0xFEFF || (r >= 0xFFF9 && r <= 0xFFFB)) return false;
    // The mask drops the plane and the lowest bit, so it matches the last two code points of every
    // plane, such as 0x1FFFF; 0xF0000 starts the private-use planes.
    if ((r & 0xFFFE) == 0xFFFE || r >= 0xF0000) return false;
    return true;
}

// Expects a valid code point and checks nothing. U+20AC takes the three-byte branch and becomes E2
// 82 AC.
void appendUtf8(std::string& out, char32_t r) {
    if (r < 0x80) {
        out += static_cast<char>(r);
    } else if (r < 0x800) {
        out += static_cast<char>(0xC0 | (r >> 6));
        out += static_cast<char>(0x80 | (r & 0x3F));
    } else if (r < 0x10000) {
        out += static_cast<char>(0xE0 | (r >> 12));
        out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (r & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (r >> 18));
        out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (r & 0x3F));
    }
}

void appendHex(std::string& out, std::string_view prefix, std::uint32_t value, int digits) {
    out += prefix;
    // Starts at the highest digit; bits that do not fit in `digits` digits are dropped, so callers
    // pick a width that holds the value.
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

// A character that changes how a terminal shows what follows: controls, and the marks and
// overrides of bidirectional text.
bool isControlOrBidi(char32_t r) {
    return r < 0x20 || (r >= 0x7F && r <= 0x9F) || r == 0x200E || r == 0x200F ||
           (r >= 0x202A && r <= 0x202E) || (r >= 0x2066 && r <= 0x2069);
}

void appendEscape(std::string& out, char32_t r) {
    switch (r) {
        case U'\a':
            out += "\\a";
            return;
        case U'\b':
            out += "\\b";
            return;
        case U'\f':
            out += "\\f";
            return;
        case U'\n':
            out += "\\n";
            return;
        case U'\r':
            out += "\\r";
            return;
        case U'\t':
            out += "\\t";
            return;
        case U'\v':
            out += "\\v";
            return;
        default:
            break;
    }
    if (r < U' ' || r == 0x7F) return appendHex(out, "\\x", r, 2);
    if (r < 0x10000) return appendHex(out, "\\u", r, 4);
    appendHex(out, "\\U", r, 8);
}

void appendEscapedRune(std::string& out, char32_t r, char quote) {
    // Only the quote in use is escaped: an apostrophe stays bare inside double quotes.
    if (r == static_cast<char32_t>(quote) || r == U'\\') {
        out += '\\';
        out += static_cast<char>(r);
        return;
    }
    if (isPrintable(r)) return appendUtf8(out, r);
    appendEscape(out, r);
}

// Nothing can be escaped between back quotes, so a back quote, invalid UTF-8 or an ASCII control
// other than tab rules them out. Empty text passes and is listed as two back quotes.
bool canBackquote(std::string_view s) {
    while (!s.empty()) {
        Utf8Sequence d = DecodeUtf8(s);
        if (!d.valid || d.rune == 0xFEFF) return false;
        if (d.width == 1 &&
            ((d.rune < U' ' && d.rune != U'\t') || d.rune == U'`' || d.rune == 0x7F))
            return false;
        s.remove_prefix(d.width);
    }
    return true;
}

}  // namespace

std::string GoQuote(std::string_view text) {
    std::string out = "\"";
    while (!text.empty()) {
        Utf8Sequence d = DecodeUtf8(text);
        if (d.valid) {
            appendEscapedRune(out, d.rune, '"');
        } else {
            // Writes the byte itself, since the rune is U+FFFD for every invalid one.
            appendHex(out, "\\x", static_cast<unsigned char>(text[0]), 2);
        }
        text.remove_prefix(d.width);
    }
    return out + "\"";
}

std::string EscapeControls(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        Utf8Sequence d = DecodeUtf8(text);
        if (!d.valid) {
            appendHex(out, "\\x", static_cast<unsigned char>(text[0]), 2);
        } else if (isControlOrBidi(d.rune)) {
            appendEscape(out, d.rune);
        } else {
            out += text.substr(0, d.width);
        }
        text.remove_prefix(d.width);
    }
    return out;
}

std::string GoQuoteByte(unsigned char byte) {
    std::string out = "'";
    // The byte widens to a code point, so 0xE9 comes out as the two bytes C3 A9 between the
    // quotes.
    appendEscapedRune(out, byte, '\'');
    return out + "'";
}

std::string GoQuoteList(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ' ';
        out += canBackquote(items[i]) ? "`" + items[i] + "`" : GoQuote(items[i]);
    }
    return out + "]";
}

}  // namespace orvella
