// The parts of an http(s) address as a person types it, for the checks made before anything is
// sent: enough to tell a scheme, a user part, a host, a port, a query and a fragment apart. It
// decodes nothing and is no general URL parser.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvella {

struct WebAddress {
    std::string scheme;                   // "http" or "https", in lower case
    std::optional<std::string> userInfo;  // "user:password" before "@host", as typed
    std::string host;                     // as typed; "[...]" kept around an IPv6 address
    std::string port;      // the digits after the host's ':', as typed; empty when none
    bool hasPort = false;  // a ':' followed the host, with or without digits
    std::string path;      // from the first '/' after the host up to a query or fragment
    bool hasQuery = false;
    bool hasFragment = false;
};

// Splits `url`, which must begin with "http://" or "https://" in any letter case; nothing
// otherwise.
std::optional<WebAddress> SplitWebAddress(std::string_view url);

// True when `port` is a decimal number from 1 to 65535.
bool IsPortNumber(std::string_view port);

// `url` with the password of its user part replaced by "****" (the user name stays); unchanged
// when it has none. The user part runs to the last '@' before a valid "host[:port]", whatever
// characters the password holds; a `url` that cannot be read so shows its scheme alone ("http://";
// nothing without one). For showing an address that may carry a password, such as a proxy's.
std::string WithPasswordMasked(std::string_view url);

// "host:port" of an address (the port the scheme implies when none is given), with the host in
// lower case: what a connection is made to. Empty when `url` is no http(s) address.
std::string AuthorityOf(std::string_view url);

}  // namespace orvella
