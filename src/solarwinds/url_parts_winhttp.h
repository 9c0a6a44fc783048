// Reading the URLs the WinHTTP transport is given: a request's URL into what WinHTTP takes apart,
// and a proxy URL from the environment into WinHTTP's proxy server and credentials.
#pragma once

#include <windows.h>

#include <winhttp.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "solarwinds/transport.h"

namespace orvella::solarwinds::windows {

struct UrlParts {
    std::string scheme;  // lower case
    std::wstring host;
    INTERNET_PORT port = 0;
    std::wstring target;  // path and query, as given
};

// The URL's parts, or why it cannot be sent: a URL without a usable scheme counts as no response,
// one WinHTTP cannot read or whose host no server can have as unparsable.
std::expected<UrlParts, transport::Failure> ParseUrl(const std::string& text);

// The host as a URL carries it (IPv6 in brackets), for the proxy rules.
std::string UrlHost(const std::wstring& host);

struct ProxyParts {
    std::wstring server;  // "host:port" as WinHTTP takes it
    std::wstring user;
    std::wstring password;
};

// A proxy URL from the environment, "http://[user[:password]@]host[:port][/]" (the scheme may be
// left out). WinHTTP speaks to HTTP proxies only.
std::optional<ProxyParts> ParseProxy(std::string_view url);

}  // namespace orvella::solarwinds::windows
