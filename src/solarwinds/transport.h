// The one process-wide HTTPS transport behind every SWIS request: certificate verification as
// https_settings.h configures it, the proxy chosen per request from the environment, bounded
// connection set-up and exchange time, and connections kept alive between requests.
//
// Thread-safety: Exchange may be called from any number of threads at once. Each call borrows one
// transfer handle (with the connections it keeps) from a pool; at most ParallelRequestLimit()
// handles are in use at once, further callers wait for one to come back.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace orvella::solarwinds::transport {

struct Request {
    std::string_view method;  // "GET", "POST" or "DELETE"
    std::string url;
    std::string authorization;        // the whole value of the "Authorization" header
    std::optional<std::string> body;  // sent as is when present
};

struct Response {
    long status = 0;
    std::string body;
};

struct Failure {
    enum class Kind {
        UnparsableUrl,  // nothing was sent
        NoResponse,     // unresolved, refused, TLS failure, no usable scheme or host, time limit
    };
    Kind kind;
    std::string cause;  // the transport's own words, for the debug log only
};

// Sends one request and waits for its answer.
std::expected<Response, Failure> Exchange(const Request& request);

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
