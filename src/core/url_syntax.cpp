/*
 * Checks a host or a path by its characters and shape, without resolving, decoding or changing
 * anything. A leading '[' sends a host to the IPv6 check; any other goes to isHostName, which
 * hands it to isIpv4 when the last label is all digits and otherwise checks it label by label. The
 * IPv6 check uses isIpv4 too, for a dotted tail.
 */
#include "core/url_syntax.h"

#include <cstddef>

namespace orvella {
namespace {

bool isAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// 0 to 255 without leading zeros, which some readers take for octal.
bool isOctet(std::string_view part) {
    // The length test also keeps the value computed below at 999 or less, so it cannot overflow.
    if (!allDigits(part) || part.size() > 3 || (part.size() > 1 && part.front() == '0')) {
        return false;
    }
    int value = 0;
    for (char c : part) value = value * 10 + (c - '0');
    return value <= 255;
}

bool isLabel(std::string_view label) {
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
        return false;
    }
    for (char c : label) {
        if (!isAsciiAlnum(c) && c != '-' && c != '_') return false;
    }
    return true;
}

bool isIpv4(std::string_view host) {
    int parts = 0;
    while (true) {
        std::size_t dot = host.find('.');
        // Without a dot this takes all that is left; "1.2.3." leaves an empty part, which isOctet
        // refuses.
        std::string_view part = host.substr(0, dot);
        if (!isOctet(part)) return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        host.remove_prefix(dot + 1);
    }
    return parts == 4;
}

// Hex groups and colons, with an IPv4 address allowed as its end; at least two colons.
bool isBracketedIpv6(std::string_view host) {
    if (host.size() < 4 || host.front() != '[' || host.back() != ']') return false;
    std::string_view inside = host.substr(1, host.size() - 2);
    std::size_t colons = 0;
    std::size_t lastColon = inside.rfind(':');
    if (lastColon == std::string_view::npos) return false;
    std::string_view tail = inside.substr(lastColon + 1);
    if (tail.find('.') != std::string_view::npos) {
        if (!isIpv4(tail)) return false;
        inside = inside.substr(0, lastColon + 1);
    }
    for (char c : inside) {
        if (c == ':') {
            ++colons;
        } else if (!isHexDigit(c)) {
            return false;
        }
    }
    return colons >= 2 && inside.find(":::") == std::string_view::npos;
}

bool isHostName(std::string_view host) {
    // Only one dot goes: "a.." still has an empty label and is refused.
    if (host.ends_with('.')) host.remove_suffix(1);
    if (host.empty() || host.size() > 253) return false;
    // With no dot, rfind gives npos, which plus 1 wraps to 0, so the whole name is the last label.
    std::string_view last = host.substr(host.rfind('.') + 1);
    if (allDigits(last)) return isIpv4(host);
    while (true) {
        std::size_t dot = host.find('.');
        if (!isLabel(host.substr(0, dot))) return false;
        if (dot == std::string_view::npos) return true;
        host.remove_prefix(dot + 1);
    }
}

}  // namespace

bool IsValidHost(std::string_view host) {
    if (host.starts_with('[')) return isBracketedIpv6(host);
    return isHostName(host);
}

bool IsRawUrlPath(std::string_view path) {
    constexpr std::string_view kAllowed = "-._~!$&'()*+,;=:@/";
    for (std::size_t i = 0; i < path.size(); ++i) {
        char c = path[i];
        if (c == '%') {
            // Both digits must be inside the path, so it cannot end in "%" or "%4".
            if (i + 2 >= path.size()) return false;
            if (!isHexDigit(path[i + 1]) || !isHexDigit(path[i + 2])) return false;
            i += 2;
        } else if (!isAsciiAlnum(c) && kAllowed.find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

}  // namespace orvella
