/*
 * Refusals and normalisation for the values that name a host, plus the plain text tests.
 * ServerBaseUrl and OrvellaEndpoint both trim the typed text, split it with SplitWebAddress and
 * pass the parts to their own checker. The server address then comes back as typed, less a service
 * path, while the endpoint is rebuilt from its parts. The work is done on copies, so a refusal
 * leaves the caller's text alone.
 */
#include "settings/setting_checks.h"

#include "core/case_folding.h"
#include "core/url_syntax.h"
#include "core/utf8.h"
#include "core/web_address.h"

namespace orvella::settings {
namespace {

// Written in lower case because withoutServicePath compares it with lower-cased text.
constexpr std::string_view kServicePath = "/solarwinds/informationservice/v3/json";
constexpr std::string_view kBlanks = " \t\r\n\v\f";

std::string_view withoutServicePath(std::string_view url) {
    std::string_view path = url;
    if (path.ends_with('/')) path.remove_suffix(1);
    if (!AsciiLowerCase(path).ends_with(kServicePath)) return url;
    path.remove_suffix(kServicePath.size());
    return path;
}

std::string withExample(std::string_view name, std::string_view fault) {
    return std::string(name) + " " + std::string(fault) + ", for example " +
           std::string(kServerUrlExample);
}

// What the server address must not be, beyond its scheme.
Status checkServerAddress(std::string_view name, const WebAddress& address) {
    if (address.userInfo) {
        return Fail(std::string(name) +
                    " must not hold a user name or password before the host; give them as the "
                    "SolarWinds user name and password");
    }
    if (address.host.empty()) return Fail(withExample(name, "names no host"));
    if (address.hasPort && !IsPortNumber(address.port)) {
        return Fail(withExample(name, "has a port outside 1 to 65535"));
    }
    if (address.hasQuery || address.hasFragment) {
        return Fail(withExample(name, "must not have a query (?...) or a fragment (#...)"));
    }
    return {};
}

// The endpoint is stored in the actions and read again by the server whenever an alert fires:
// every part must mean the same to it as to us.
Status checkEndpoint(std::string_view name, const std::optional<WebAddress>& address) {
    const std::string named(name);
    // Must come first: the checks below dereference `address`, which is empty when the scheme is
    // not http or https.
    if (!address || address->host.empty()) {
        return Fail(named + " must be an http:// or https:// address with a host");
    }
    if (address->userInfo) {
        return Fail(named +
                    " must not hold a user name or password before the host: SolarWinds would "
                    "keep them in the actions, where anyone who may read the actions sees them");
    }
    if (!IsValidHost(address->host)) {
        return Fail(named +
                    " names no valid host: a host name, an IPv4 address or an IPv6 address in "
                    "brackets");
    }
    if (address->hasPort && !IsPortNumber(address->port)) {
        return Fail(named + " has a port outside 1 to 65535");
    }
    if (address->hasQuery || address->hasFragment) {
        return Fail(named + " must not have a query (?...) or a fragment (#...)");
    }
    // OrvellaEndpoint copies the path without encoding it, so an unsuitable character has to be
    // refused here.
    if (!IsRawUrlPath(address->path)) {
        return Fail(named +
                    " has a character in its path that an address cannot carry as it is, such as "
                    "a blank or a double quote; percent-encode it");
    }
    return {};
}

}  // namespace

std::string Trimmed(std::string_view text) {
    std::size_t first = text.find_first_not_of(kBlanks);
    // Text of blanks alone ends here, so the search from the end below is sure to find a
    // character. For "  ab\r\n" the first is at 2 and the last at 3, which gives length 2.
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(kBlanks) - first + 1));
}

Status CheckUtf8(std::string_view name, std::string_view value) {
    if (IsValidUtf8(value)) return {};
    return Fail(std::string(name) + " is not valid UTF-8 text");
}

Status CheckNoAlertVariable(std::string_view name, std::string_view value) {
    if (value.find("${") == std::string_view::npos) return {};
    return Fail(std::string(name) +
                " must not contain \"${\": SolarWinds would take it for an alert variable and "
                "change it whenever an alert fires");
}

Result<std::string> ServerBaseUrl(std::string_view name, std::string_view typed) {
    std::string url = Trimmed(typed);
    std::optional<WebAddress> address = SplitWebAddress(url);
    if (!address) return Fail(withExample(name, "must start with http:// or https://"));
    if (Status checked = checkServerAddress(name, *address); !checked) {
        return std::unexpected(checked.error());
    }
    // Copies the view, which points into the local `url`.
    return std::string(withoutServicePath(url));
}

Result<std::string> OrvellaEndpoint(std::string_view name, std::string_view typed) {
    std::optional<WebAddress> address = SplitWebAddress(Trimmed(typed));
    if (Status checked = checkEndpoint(name, address); !checked) {
        return std::unexpected(checked.error());
    }
    std::string endpoint = address->scheme + "://";
    endpoint += AsciiLowerCase(address->host);
    if (address->hasPort) endpoint += ":" + address->port;
    std::string_view path = address->path;
    if (path.ends_with('/')) path.remove_suffix(1);
    return endpoint + std::string(path);
}

}  // namespace orvella::settings
