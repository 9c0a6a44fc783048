#include "core/web_address.h"

#include "core/case_folding.h"
#include "core/url_syntax.h"

namespace orvella {
namespace {

std::optional<std::string> schemeOf(std::string_view url) {
    std::string lower = AsciiLowerCase(url.substr(0, 8));
    if (lower.starts_with("http://")) return "http";
    if (lower.starts_with("https://")) return "https";
    return std::nullopt;
}

// Host and port of the authority (what follows the user part).
void splitHostAndPort(std::string_view hostAndPort, WebAddress& address) {
    std::size_t colon = hostAndPort.rfind(':');
    std::size_t bracket = hostAndPort.rfind(']');
    if (colon == std::string_view::npos || (bracket != std::string_view::npos && colon < bracket)) {
        address.host = std::string(hostAndPort);
        return;
    }
    address.host = std::string(hostAndPort.substr(0, colon));
    address.port = std::string(hostAndPort.substr(colon + 1));
    address.hasPort = true;
}

}  // namespace

std::optional<WebAddress> SplitWebAddress(std::string_view url) {
    std::optional<std::string> scheme = schemeOf(url);
    if (!scheme) return std::nullopt;
    WebAddress address;
    address.scheme = *scheme;
    std::string_view rest = url.substr(scheme->size() + 3);
    std::size_t end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        address.userInfo = std::string(authority.substr(0, at));
        authority.remove_prefix(at + 1);
    }
    splitHostAndPort(authority, address);
    std::string_view tail = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    std::size_t query = tail.find_first_of("?#");
    address.path = std::string(tail.substr(0, query));
    if (query != std::string_view::npos) {
        std::string_view after = tail.substr(query);
        address.hasFragment = after.find('#') != std::string_view::npos;
        address.hasQuery = after.front() == '?';
    }
    return address;
}

bool IsPortNumber(std::string_view port) {
    if (port.empty() || port.size() > 5) return false;
    unsigned number = 0;
    for (char c : port) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + static_cast<unsigned>(c - '0');
    }
    return number >= 1 && number <= 65535;
}

namespace {

// "host[:port]" followed by nothing or a path.
bool isHostAndPort(std::string_view text) {
    std::string_view authority = text.substr(0, text.find('/'));
    std::size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos && !authority.ends_with(']')) {
        if (!IsPortNumber(authority.substr(colon + 1))) return false;
        authority = authority.substr(0, colon);
    }
    return IsValidHost(authority);
}

}  // namespace

// Any scheme: a proxy address may name socks5:// or none at all. The user part ends at the last
// '@' before the host, whatever the password holds: a password with '/', '?' or '#' typed as it
// is would end the user part early for a reader that looks for those first.
std::string WithPasswordMasked(std::string_view url) {
    std::size_t schemeEnd = url.find("://");
    std::size_t start = schemeEnd == std::string_view::npos ? 0 : schemeEnd + 3;
    std::string shown(url.substr(0, start));
    std::string_view rest = url.substr(start);
    if (rest.empty()) return shown;
    std::size_t at = rest.rfind('@');
    std::string_view hostPart = at == std::string_view::npos ? rest : rest.substr(at + 1);
    if (!isHostAndPort(hostPart)) return shown;  // not to be read: none of it is shown
    if (at == std::string_view::npos) return std::string(url);
    std::string_view userInfo = rest.substr(0, at);
    std::size_t colon = userInfo.find(':');
    if (colon != std::string_view::npos) userInfo = userInfo.substr(0, colon);
    return shown + std::string(userInfo) + (colon != std::string_view::npos ? ":****" : "") + "@" +
           std::string(hostPart);
}

std::string AuthorityOf(std::string_view url) {
    std::optional<WebAddress> address = SplitWebAddress(url);
    if (!address) return {};
    std::string port = address->hasPort && !address->port.empty() ? address->port
                       : address->scheme == "https"               ? "443"
                                                                  : "80";
    return AsciiLowerCase(address->host) + ":" + port;
}

}  // namespace orvella
