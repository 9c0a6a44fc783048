// Percent-encoding of URL parts (RFC 3986).
#pragma once

#include <string>
#include <string_view>

namespace orvella {

// `text` with every byte written as "%" and two upper-case hexadecimal digits, except the
// unreserved characters (ASCII letters and digits, "-", ".", "_", "~") and the bytes of
// `alsoKept`, which stay as they are.
std::string PercentEncode(std::string_view text, std::string_view alsoKept = {});

// `text` with every "%" and two hexadecimal digits (either case) replaced by the byte they write;
// everything else, a "%" without two such digits included, stays as it is.
std::string PercentDecode(std::string_view text);

}  // namespace orvella
