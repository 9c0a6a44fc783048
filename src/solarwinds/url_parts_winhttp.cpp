#include "solarwinds/url_parts_winhttp.h"

#include <cwctype>

#include "core/case_folding.h"
#include "core/percent_encoding.h"
#include "platform/wide_text_win.h"

namespace orvella::solarwinds::windows {

using transport::Failure;

namespace {

// WinHTTP takes host names that no resolver or server could (blanks, line ends, an IPv6 address
// without its closing bracket) and fails only when it looks them up; such a URL is refused before
// anything is sent, as libcurl refuses it on Linux. Names in other scripts are left to WinHTTP.
bool validHost(std::wstring_view host) {
    // An IPv6 address comes with its brackets or without them (WinHTTP takes them off).
    bool bracketed = host.size() >= 3 && host.front() == L'[' && host.back() == L']';
    if (bracketed) {
        host = host.substr(1, host.size() - 2);
    } else if (host.find_first_of(L"[]") != std::wstring_view::npos) {
        return false;
    }
    if (bracketed || host.find(L':') != std::wstring_view::npos) {
        // The address, with a zone after "%" at most.
        std::wstring_view zone;
        if (auto percent = host.find(L'%'); percent != std::wstring_view::npos) {
            zone = host.substr(percent + 1);
            host = host.substr(0, percent);
        }
        for (wchar_t c : host) {
            if (!std::iswxdigit(c) && c != L':' && c != L'.') return false;
        }
        for (wchar_t c : zone) {
            if (c >= 0x80 || (!std::iswalnum(c) && c != L'-' && c != L'.' && c != L'_'))
                return false;
        }
        return host.find(L':') != std::wstring_view::npos;
    }
    constexpr std::wstring_view kForbidden = L" /:#?!@{}[]\\$'\"^`*<>=;,+&()%";
    for (wchar_t c : host) {
        if (c < 0x21 || c == 0x7f || kForbidden.find(c) != std::wstring_view::npos) return false;
    }
    return true;
}

// WinHTTP's reading of the URL; its parts point into `wide`.
std::expected<URL_COMPONENTS, Failure> crackUrl(const std::wstring& wide) {
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (wide.empty() ||
        !WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts)) {
        DWORD error = GetLastError();
        std::string detail =
            "the URL could not be read (WinHTTP error " + std::to_string(error) + ")";
        // Without a usable scheme there is nowhere to send it, which counts as no response.
        if (error == ERROR_WINHTTP_UNRECOGNIZED_SCHEME) {
            return std::unexpected(Failure{Failure::Kind::NoResponse, detail});
        }
        return std::unexpected(Failure{Failure::Kind::UnparsableUrl, detail});
    }
    return parts;
}

}  // namespace

std::expected<UrlParts, Failure> ParseUrl(const std::string& text) {
    std::wstring wide = platform::WideFromUtf8(text);
    auto cracked = crackUrl(wide);
    if (!cracked) return std::unexpected(std::move(cracked.error()));
    const URL_COMPONENTS& parts = *cracked;
    UrlParts url;
    url.scheme = AsciiLowerCase(
        platform::Utf8FromWide(std::wstring_view(parts.lpszScheme, parts.dwSchemeLength)));
    if (url.scheme != "http" && url.scheme != "https") {
        return std::unexpected(
            Failure{Failure::Kind::NoResponse, "unsupported scheme \"" + url.scheme + "\""});
    }
    url.host.assign(parts.lpszHostName, parts.dwHostNameLength);
    if (url.host.empty()) {
        return std::unexpected(Failure{Failure::Kind::NoResponse, "no host in the URL"});
    }
    if (!validHost(url.host)) {
        return std::unexpected(Failure{
            Failure::Kind::UnparsableUrl,
            "the URL's host name \"" + platform::Utf8FromWide(url.host) + "\" is not a valid one"});
    }
    url.port = parts.nPort;
    url.target.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    url.target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (url.target.empty()) url.target = L"/";
    return url;
}

std::string UrlHost(const std::wstring& host) {
    std::string narrowHost = platform::Utf8FromWide(host);
    if (narrowHost.find(':') != std::string::npos && narrowHost.front() != '[') {
        return "[" + narrowHost + "]";
    }
    return narrowHost;
}

std::optional<ProxyParts> ParseProxy(std::string_view url) {
    std::size_t schemeEnd = url.find("://");
    if (schemeEnd != std::string_view::npos) {
        if (!EqualIgnoringAsciiCase(url.substr(0, schemeEnd), "http")) return std::nullopt;
        url.remove_prefix(schemeEnd + 3);
    }
    url = url.substr(0, url.find('/'));
    ProxyParts proxy;
    std::size_t at = url.rfind('@');
    if (at != std::string_view::npos) {
        std::string_view userInfo = url.substr(0, at);
        std::size_t colon = userInfo.find(':');
        proxy.user = platform::WideFromUtf8(PercentDecode(userInfo.substr(0, colon)));
        if (colon != std::string_view::npos) {
            proxy.password = platform::WideFromUtf8(PercentDecode(userInfo.substr(colon + 1)));
        }
        url.remove_prefix(at + 1);
    }
    if (url.empty()) return std::nullopt;
    std::string server(url);
    bool hasPort =
        server.back() != ']' &&
        server.find(':', server.rfind(']') == std::string::npos ? 0 : server.rfind(']')) !=
            std::string::npos;
    if (!hasPort) server += ":1080";  // the port proxies are assumed on when none is given
    proxy.server = platform::WideFromUtf8(server);
    return proxy;
}

}  // namespace orvella::solarwinds::windows
