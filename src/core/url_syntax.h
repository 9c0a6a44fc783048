// What the parts of a web address may hold for every reader of it to find the same address: a
// person's tool, libcurl, and the server that stores an action and sends its request later.
#pragma once

#include <string_view>

namespace orvella {

// True when `host` (without a port) is a host name of letters, digits, '-' and '_' in dotted
// labels (none empty or starting or ending with '-'; one final '.' allowed), an IPv4 address in
// dotted decimal, or an IPv6 address in brackets. A name whose last label is a number is read as
// an IPv4 address, as URL readers do.
bool IsValidHost(std::string_view host);

// True when every character of `path` may stand in a URL's path as it is: letters, digits,
// "-._~!$&'()*+,;=:@/" and '%' followed by two hex digits. A blank, a quote, a backslash or a
// non-ASCII character would be read differently, or refused, by one reader or another.
bool IsRawUrlPath(std::string_view path);

}  // namespace orvella
