// Proxy selection for SWIS requests. The transport's own environment handling is switched off
// (it ignores the upper-case HTTP_PROXY, among other differences), so these rules are the only
// ones that apply.
#include "platform/environment.h"
#include "platform/network_addresses.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "core/case_folding.h"
#include "solarwinds/proxy.h"

namespace orvella::solarwinds::transport {
namespace {

// Strips only spaces and tabs, and returns a view into the caller's text, so that text must
// outlive the result. Text made of blanks alone comes back empty.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Both brackets must be present: "[::1]" gives "::1", while "[::1" is returned unchanged.
std::string_view withoutBrackets(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        return host.substr(1, host.size() - 2);
    }
    return host;
}

// An IP address as 16 bytes (IPv4 mapped into IPv6) so that both families compare alike.
struct Address {
    // Kept in network order, as inet_pton writes it, so a prefix can be compared from the first
    // byte on.
    std::array<unsigned char, 16> bytes{};
    bool v4 = false;
};

std::optional<Address> parseAddress(std::string_view text) {
    std::string host(withoutBrackets(text));
    // A zone is dropped before parsing, so "fe80::1%eth0" compares as "fe80::1" whatever its
    // interface.
    if (auto zone = host.find('%'); zone != std::string::npos) host.resize(zone);
    Address address;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
        address.v4 = true;
        address.bytes[10] = address.bytes[11] = 0xff;
        std::memcpy(address.bytes.data() + 12, &v4, 4);
        return address;
    }
    if (inet_pton(AF_INET6, host.c_str(), address.bytes.data()) == 1) return address;
    return std::nullopt;
}

bool isV4Mapped(const Address& address) {
    static constexpr std::array<unsigned char, 12> prefix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return std::equal(prefix.begin(), prefix.end(), address.bytes.begin());
}

bool isLoopback(std::string_view host) {
    std::string name = AsciiLowerCase(withoutBrackets(host));
    if (!name.empty() && name.back() == '.') name.pop_back();
    if (name == "localhost" || name.ends_with(".localhost")) return true;
    auto address = parseAddress(host);
    if (!address) return false;
    if (isV4Mapped(*address)) return address->bytes[12] == 127;
    static constexpr std::array<unsigned char, 16> v6Loopback{0, 0, 0, 0, 0, 0, 0, 0,
                                                              0, 0, 0, 0, 0, 0, 0, 1};
    return address->bytes == v6Loopback;
}

// Compares the leading `prefixBits` bits, highest bit of each byte first; bit 10 is mask 0x20 of
// byte 1. Zero bits match every address, and more than 128 would read past the arrays, so the
// caller checks the limit first.
bool inRange(const Address& address, const Address& network, int prefixBits) {
    for (int bit = 0; bit < prefixBits; ++bit) {
        int byte = bit / 8;
        unsigned mask = 0x80u >> (bit % 8);
        if ((address.bytes[byte] & mask) != (network.bytes[byte] & mask)) return false;
    }
    return true;
}

// "10.0.0.0/8" or "fd00::/8": true when `host` is an address inside the range.
bool matchesRange(std::string_view entry, std::string_view host) {
    // matchesEntry calls this only for an entry that contains a slash, so `slash` is a valid
    // position here.
    auto slash = entry.find('/');
    auto network = parseAddress(entry.substr(0, slash));
    auto address = parseAddress(host);
    if (!network || !address) return false;
    int bits = 0;
    std::string_view length = entry.substr(slash + 1);
    auto [end, error] = std::from_chars(length.data(), length.data() + length.size(), bits);
    if (error != std::errc() || end != length.data() + length.size()) return false;
    int maximum = network->v4 ? 32 : 128;
    if (bits < 0 || bits > maximum) return false;
    return inRange(*address, *network, network->v4 ? bits + 96 : bits);
}

// Splits "host:port", "[v6]:port", "[v6]" or a bare IPv6 address into host and port text.
std::pair<std::string_view, std::string_view> splitHostPort(std::string_view entry) {
    if (entry.starts_with('[')) {
        auto close = entry.find(']');
        if (close == std::string_view::npos) return {entry, {}};
        std::string_view rest = entry.substr(close + 1);
        return {entry.substr(1, close - 1), rest.starts_with(':') ? rest.substr(1) : rest};
    }
    auto colon = entry.find(':');
    // A second colon means a bare IPv6 address, whose last group must not be taken for a port.
    if (colon == std::string_view::npos || entry.find(':', colon + 1) != std::string_view::npos) {
        return {entry, {}};
    }
    return {entry.substr(0, colon), entry.substr(colon + 1)};
}

bool matchesEntry(std::string_view entry, std::string_view host, int port) {
    if (entry == "*") return true;
    if (entry.find('/') != std::string_view::npos) return matchesRange(entry, host);
    auto [entryHost, entryPort] = splitHostPort(entry);
    // The port is compared as text, so "0443" does not match 443. An entry without a port applies
    // to all ports.
    if (!entryPort.empty() && entryPort != std::to_string(port)) return false;
    auto entryAddress = parseAddress(entryHost);
    // An address entry is decided here by its bytes, so different spellings of one IPv6 address
    // match. A host given as a name does not match, since no name is resolved.
    if (entryAddress) {
        auto address = parseAddress(host);
        return address && address->bytes == entryAddress->bytes;
    }
    if (entryHost.starts_with("*.")) entryHost.remove_prefix(2);
    if (entryHost.starts_with('.')) entryHost.remove_prefix(1);
    std::string domain = AsciiLowerCase(entryHost);
    std::string name = AsciiLowerCase(withoutBrackets(host));
    if (domain.ends_with('.')) domain.pop_back();
    if (name.ends_with('.')) name.pop_back();
    // An entry such as "." has nothing left to compare and must match no host.
    if (domain.empty()) return false;
    // The added dot keeps the match on a label boundary: "example.com" covers "api.example.com"
    // but not "badexample.com".
    return name == domain || name.ends_with("." + domain);
}

bool bypassed(std::string_view noProxy, std::string_view host, int port) {
    while (!noProxy.empty()) {
        auto comma = noProxy.find(',');
        std::string_view entry = trimmed(noProxy.substr(0, comma));
        if (!entry.empty() && matchesEntry(entry, host, port)) return true;
        // Without this exit after the last entry, npos + 1 would wrap to 0, remove nothing and
        // repeat the loop forever.
        if (comma == std::string_view::npos) break;
        noProxy.remove_prefix(comma + 1);
    }
    return false;
}

// A variable that the lookup reports as set but empty still counts, so an empty upper-case value
// hides the lower-case one.
std::optional<std::string> firstSet(EnvironmentLookup environment, std::string_view upper,
                                    std::string_view lower) {
    if (auto value = environment(upper)) return value;
    return environment(lower);
}

}  // namespace

std::optional<std::string> ProcessEnvironment(std::string_view name) {
    return platform::EnvironmentValue(name);
}

std::string ProxyFor(std::string_view scheme, std::string_view host, int port,
                     EnvironmentLookup environment) {
    std::string protocol = AsciiLowerCase(scheme);
    std::optional<std::string> proxy;
    if (protocol == "https") proxy = firstSet(environment, "HTTPS_PROXY", "https_proxy");
    if (protocol == "http") proxy = firstSet(environment, "HTTP_PROXY", "http_proxy");
    // Any scheme other than http and https leaves `proxy` unset and so goes direct. Loopback hosts
    // are settled here, before NO_PROXY is looked up.
    if (!proxy || proxy->empty() || isLoopback(host)) return {};
    if (auto noProxy = firstSet(environment, "NO_PROXY", "no_proxy")) {
        if (bypassed(*noProxy, host, port)) return {};
    }
    return *proxy;
}

}  // namespace orvella::solarwinds::transport
