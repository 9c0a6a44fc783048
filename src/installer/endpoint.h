// The Orvella endpoint as the actions carry it: one normal form to build both actions from, and
// comparisons that do not tell apart two spellings of the same endpoint.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvella::installer {

// Where an action sends, without its query (which carries the token) or any user information.
struct Endpoint {
    std::string scheme;
    std::string host;  // with the port when the URL names one
    std::string path;
};

// The endpoint base both actions are built from: `apiUrl` without the blanks and line-end
// characters around it, and with one trailing "/" dropped.
std::string NormalizeEndpoint(std::string_view apiUrl);

// True when `a` and `b` name the same endpoint: equal once normalised, scheme and host compared
// without regard to letter case.
bool SameEndpoint(std::string_view a, std::string_view b);

// The scheme, host and path of a URL; nothing when it has no scheme or no host.
std::optional<Endpoint> EndpointOf(std::string_view url);

}  // namespace orvella::installer
