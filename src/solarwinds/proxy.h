// Proxy selection for SWIS requests, from the process environment.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvella::solarwinds::transport {

// Where the proxy of a request comes from: the value of an environment variable, or nothing.
using EnvironmentLookup = std::optional<std::string> (*)(std::string_view name);
std::optional<std::string> ProcessEnvironment(std::string_view name);

// The proxy URL for a request to `host` (as a URL carries it, IPv6 in brackets) on `port` over
// `scheme`, or empty for a direct connection. https takes HTTPS_PROXY (then https_proxy), http
// takes HTTP_PROXY (then http_proxy). Direct are localhost, loopback addresses and every host that
// NO_PROXY (then no_proxy) matches: "*" matches all; an entry names a host and its subdomains
// (a leading "." or "*." is ignored), an IP address, or an address range in CIDR notation, each
// optionally with ":port".
std::string ProxyFor(std::string_view scheme, std::string_view host, int port,
                     EnvironmentLookup environment = ProcessEnvironment);

}  // namespace orvella::solarwinds::transport
