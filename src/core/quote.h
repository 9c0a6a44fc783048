// Quoting of texts the way Go's fmt verbs %q and %#q render them. The command tree's messages and
// option listings quote user input and defaults in this form, so users of such tools read familiar
// texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvella {

// `text` in double quotes with `"` and `\` escaped, \a \b \f \n \r \t \v, other control and
// non-printing characters as \xHH, \uHHHH or \UHHHHHHHH, and invalid UTF-8 bytes as \xHH.
// Printable non-ASCII characters are kept as they are.
std::string GoQuote(std::string_view text);

// One byte as a single-quoted character literal ('x', '\'', '\x01'); a byte of 128 or more stands
// for the Latin-1 character of that value.
std::string GoQuoteByte(unsigned char byte);

// `text` safe to print on a terminal line when it came from elsewhere (a server's names and
// addresses): every C0 control, DEL, C1 control (U+0080 to U+009F, such as U+009B, a terminal's
// CSI) and bidirectional formatting character (U+200E, U+200F, U+202A to U+202E, U+2066 to
// U+2069) written out as GoQuote writes it ("\n", "\x1b", "\u009b", "\u202e"), an invalid UTF-8
// byte as \xHH; everything else, quotes and backslashes included, as it is. Escaping an escaped
// text changes nothing.
std::string EscapeControls(std::string_view text);

// A list as "[a b]" with every item in back quotes when it can be, otherwise as GoQuote gives it.
std::string GoQuoteList(const std::vector<std::string>& items);

}  // namespace orvella
