/*
 * Splits http and https addresses into parts without judging them, and derives two texts from
 * addresses. SplitWebAddress cuts from the left: scheme, authority, then path, noting whether a
 * query or fragment follows. Callers apply IsPortNumber and their own host rules afterwards.
 * AuthorityOf builds on the split, while WithPasswordMasked does its own search because it takes
 * other schemes too.
 */
#include "settings/web_address.h"

#include "core/case_folding.h"

namespace orvella::settings {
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
    // A colon before the closing bracket belongs to an IPv6 address. "[::1]" is all host, while
    // "[::1]:8080" splits into "[::1]" and "8080".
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
    // The last "@" ends the user part, so "u:p@q@h" gives user part "u:p@q" and host "h".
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
        // Whichever mark comes first decides: in "/a#b?c" the "?" is part of the fragment, so
        // there is no query; "/a?b#c" has both.
        address.hasQuery = after.front() == '?';
    }
    return address;
}

bool IsPortNumber(std::string_view port) {
    // Five digits at most keep the sum far from overflow. Leading zeros count: "00080" passes as
    // 80, "000080" does not.
    if (port.empty() || port.size() > 5) return false;
    unsigned number = 0;
    for (char c : port) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + static_cast<unsigned>(c - '0');
    }
    return number >= 1 && number <= 65535;
}

// Any scheme: a proxy address may name socks5:// or none at all.
std::string WithPasswordMasked(std::string_view url) {
    std::size_t start = url.find("://");
    start = start == std::string_view::npos ? 0 : start + 3;
    std::size_t end = url.find_first_of("/?#", start);
    std::string_view authority =
        url.substr(start, end == std::string_view::npos ? end : end - start);
    std::size_t at = authority.rfind('@');
    if (at == std::string_view::npos) return std::string(url);
    std::size_t colon = authority.find(':');
    // A first colon after the "@" introduces the port, so there is no password to mask.
    if (colon == std::string_view::npos || colon > at) return std::string(url);
    return std::string(url.substr(0, start + colon + 1)) + "****" +
           std::string(url.substr(start + at));
}

std::string AuthorityOf(std::string_view url) {
    std::optional<WebAddress> address = SplitWebAddress(url);
    if (!address) return {};
    std::string port = address->hasPort && !address->port.empty() ? address->port
                       : address->scheme == "https"               ? "443"
                                                                  : "80";
    return AsciiLowerCase(address->host) + ":" + port;
}

}  // namespace orvella::settings
