// The HTTPS transport on the system's WinHTTP, for the Windows build: the only file that speaks to
// WinHTTP. Certificates are read and checked with crypt32 (pem_certificates_win.h).
//
// Trust. With the system store, WinHTTP verifies the chain and the host name of a new connection
// itself and fails the handshake before anything is sent. With a certificate file (or one PEM
// certificate) WinHTTP is told to accept any certificate. Either way, the certificate of the
// connection a request is about to take is checked here, in the status callback that runs after
// the handshake and before the request goes out (a kept connection may have been opened for a
// request that trusted something else); an untrusted one cuts the connection there, so that
// neither the request nor its Authorization header leaves the machine. Every callback here
// catches what it could throw.
// winsock2.h before windows.h, and windows.h before the other system headers.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <wincrypt.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <cwctype>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/case_folding.h"
#include "core/percent_encoding.h"
#include "platform/wide_text_win.h"
#include "solarwinds/https_transport.h"
#include "solarwinds/pem_certificates_win.h"
#include "solarwinds/proxy.h"

namespace orvella::solarwinds {

using transport::Failure;
using transport::Request;
using transport::Response;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr auto kConnectTimeLimit = std::chrono::seconds(30);
constexpr auto kHandshakeTimeLimit = std::chrono::seconds(10);
constexpr auto kProbeTimeLimit = std::chrono::seconds(5);
constexpr const wchar_t* kUserAgent = L"orvella-solarwinds-setup";
constexpr const char* kNotSentAgain =
    "the connection died before an answer came; not sent again on a fresh one";

struct InternetHandle {
    HINTERNET handle = nullptr;
    explicit InternetHandle(HINTERNET h = nullptr) : handle(h) {}
    ~InternetHandle() {
        if (handle != nullptr) WinHttpCloseHandle(handle);
    }
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
    explicit operator bool() const { return handle != nullptr; }
};

struct CertificateFree {
    void operator()(PCCERT_CONTEXT certificate) const { CertFreeCertificateContext(certificate); }
};
using Certificate = std::unique_ptr<const CERT_CONTEXT, CertificateFree>;

// ---- Certificates -------------------------------------------------------------------------------

std::string sha256Fingerprint(PCCERT_CONTEXT certificate) {
    BYTE digest[32];
    DWORD size = sizeof digest;
    if (!CryptHashCertificate2(BCRYPT_SHA256_ALGORITHM, 0, nullptr, certificate->pbCertEncoded,
                               certificate->cbCertEncoded, digest, &size)) {
        return {};
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (DWORD i = 0; i < size; ++i) {
        if (i > 0) text += ':';
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0xf];
    }
    return text;
}

// The subject, most significant part last as RFC 2253 writes it, with every control character and
// non-ASCII byte escaped as \XX: the server chose it, and it is printed on terminals.
std::string subjectOf(PCCERT_CONTEXT certificate) {
    DWORD flags = CERT_X500_NAME_STR | CERT_NAME_STR_REVERSE_FLAG;
    CERT_NAME_BLOB* name = &certificate->pCertInfo->Subject;
    DWORD size = CertNameToStrW(X509_ASN_ENCODING, name, flags, nullptr, 0);
    if (size <= 1) return {};
    std::wstring wide(size, L'\0');
    CertNameToStrW(X509_ASN_ENCODING, name, flags, wide.data(), size);
    wide.resize(size - 1);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (unsigned char c : platform::Utf8FromWide(wide)) {
        if (c < 0x20 || c >= 0x7f) {
            escaped += '\\';
            escaped += kHex[c >> 4];
            escaped += kHex[c & 0xf];
        } else {
            escaped += static_cast<char>(c);
        }
    }
    return escaped;
}

std::string pemOf(PCCERT_CONTEXT certificate) {
    DWORD flags = CRYPT_STRING_BASE64HEADER | CRYPT_STRING_NOCR;
    DWORD size = 0;
    if (!CryptBinaryToStringA(certificate->pbCertEncoded, certificate->cbCertEncoded, flags,
                              nullptr, &size)) {
        return {};
    }
    std::string pem(size, '\0');
    if (!CryptBinaryToStringA(certificate->pbCertEncoded, certificate->cbCertEncoded, flags,
                              pem.data(), &size)) {
        return {};
    }
    pem.resize(size);
    std::erase(pem, '\r');  // in case the flag is not honoured
    while (!pem.empty() && pem.back() == '\0') pem.pop_back();
    return pem;
}

std::optional<PeerCertificate> describeCertificate(PCCERT_CONTEXT certificate) {
    if (certificate == nullptr) return std::nullopt;
    PeerCertificate described{sha256Fingerprint(certificate), subjectOf(certificate),
                              pemOf(certificate)};
    if (described.sha256.empty() || described.pem.empty()) return std::nullopt;
    return described;
}

bool withinValidity(PCCERT_CONTEXT certificate) {
    return CertVerifyTimeValidity(nullptr, certificate->pCertInfo) == 0;
}

bool sameCertificate(PCCERT_CONTEXT a, PCCERT_CONTEXT b) {
    return a->cbCertEncoded == b->cbCertEncoded &&
           std::memcmp(a->pbCertEncoded, b->pbCertEncoded, a->cbCertEncoded) == 0;
}

bool issuedBy(PCCERT_CONTEXT child, PCCERT_CONTEXT parent) {
    if (!CertCompareCertificateName(X509_ASN_ENCODING, &child->pCertInfo->Issuer,
                                    &parent->pCertInfo->Subject)) {
        return false;
    }
    return CryptVerifyCertificateSignatureEx(
               0, X509_ASN_ENCODING, CRYPT_VERIFY_CERT_SIGN_SUBJECT_CERT,
               const_cast<CERT_CONTEXT*>(child), CRYPT_VERIFY_CERT_SIGN_ISSUER_CERT,
               const_cast<CERT_CONTEXT*>(parent), 0, nullptr) != FALSE;
}

// The certificates a request trusts instead of the system store: those of the certificate file,
// or the one PEM certificate a person chose. crypt32 cannot build a chain against these alone
// (an engine with an exclusive root is not available everywhere), so the chain is walked here:
// from the presented certificate through the intermediates the server sent, each within its
// validity and signed by the next, to one equal to an anchor or signed by one. The host name is
// not compared, as for a certificate file on the other platforms.
class Anchors {
  public:
    explicit Anchors(const std::vector<std::string>& der) {
        for (const auto& one : der) {
            PCCERT_CONTEXT certificate = CertCreateCertificateContext(
                X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(one.data()),
                static_cast<DWORD>(one.size()));
            if (certificate != nullptr) anchors_.emplace_back(certificate);
        }
    }

    bool Trust(PCCERT_CONTEXT presented) const {
        constexpr int kMostDepth = 10;
        Certificate current(CertDuplicateCertificateContext(presented));
        for (int depth = 0; depth < kMostDepth && current; ++depth) {
            if (!withinValidity(current.get())) return false;
            for (const auto& anchor : anchors_) {
                if (sameCertificate(current.get(), anchor.get())) return true;
                if (withinValidity(anchor.get()) && issuedBy(current.get(), anchor.get())) {
                    return true;
                }
            }
            current = issuerAmong(presented->hCertStore, current.get());
        }
        return false;
    }

  private:
    // A certificate of the server's chain that signed `child`; none for a self-signed one.
    static Certificate issuerAmong(HCERTSTORE sent, PCCERT_CONTEXT child) {
        if (sent == nullptr) return Certificate();
        PCCERT_CONTEXT candidate = nullptr;
        while ((candidate =
                    CertFindCertificateInStore(sent, X509_ASN_ENCODING, 0, CERT_FIND_SUBJECT_NAME,
                                               &child->pCertInfo->Issuer, candidate))) {
            if (!sameCertificate(candidate, child) && issuedBy(child, candidate)) {
                return Certificate(candidate);  // the search's reference, now ours
            }
        }
        return Certificate();
    }

    std::vector<Certificate> anchors_;
};

// Whether the system store trusts `presented` for `host`, as WinHTTP's own check decides.
bool systemTrusts(PCCERT_CONTEXT presented, const std::wstring& host) {
    CERT_CHAIN_PARA chainPara{};
    chainPara.cbSize = sizeof chainPara;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    if (!CertGetCertificateChain(nullptr, presented, nullptr, presented->hCertStore, &chainPara, 0,
                                 nullptr, &chain)) {
        return false;
    }
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.pwszServerName = const_cast<wchar_t*>(host.c_str());
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    bool trusted =
        CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status) &&
        status.dwError == 0;
    CertFreeCertificateChain(chain);
    return trusted;
}

// ---- Cutting a connection -----------------------------------------------------------------------

bool sameAddress(const SOCKADDR_STORAGE& a, const SOCKADDR_STORAGE& b) {
    if (a.ss_family != b.ss_family) return false;
    if (a.ss_family == AF_INET) {
        const auto& x = reinterpret_cast<const sockaddr_in&>(a);
        const auto& y = reinterpret_cast<const sockaddr_in&>(b);
        return x.sin_port == y.sin_port && x.sin_addr.s_addr == y.sin_addr.s_addr;
    }
    if (a.ss_family == AF_INET6) {
        const auto& x = reinterpret_cast<const sockaddr_in6&>(a);
        const auto& y = reinterpret_cast<const sockaddr_in6&>(b);
        return x.sin6_port == y.sin6_port &&
               std::memcmp(&x.sin6_addr, &y.sin6_addr, sizeof x.sin6_addr) == 0;
    }
    return false;
}

// Stops the request of `request` from going out, from within its SENDING_REQUEST callback.
// Closing the request handle there is the documented way, but not every WinHTTP honours it before
// the request is written (wine's does not). WinHTTP's sockets are this process's own, so the
// connection's socket is found by the addresses WinHTTP reports for it and shut down: the write
// of the request then fails and nothing leaves. Closing the handle remains the fallback.
// Returns whether the request handle was closed (the caller must then not close it again).
bool cutConnection(HINTERNET request) {
    WINHTTP_CONNECTION_INFO info{};
    info.cbSize = sizeof info;
    DWORD size = sizeof info;
    if (WinHttpQueryOption(request, WINHTTP_OPTION_CONNECTION_INFO, &info, &size)) {
        // Socket handles are small multiples of four; a process holds only so many.
        constexpr UINT_PTR kMostHandleValue = 0x40000;
        for (UINT_PTR value = 4; value < kMostHandleValue; value += 4) {
            auto candidate = static_cast<SOCKET>(value);
            SOCKADDR_STORAGE local{};
            SOCKADDR_STORAGE peer{};
            int localSize = sizeof local;
            int peerSize = sizeof peer;
            if (getsockname(candidate, reinterpret_cast<sockaddr*>(&local), &localSize) != 0) {
                continue;
            }
            if (!sameAddress(local, info.LocalAddress)) continue;
            if (getpeername(candidate, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) {
                continue;
            }
            if (!sameAddress(peer, info.RemoteAddress)) continue;
            if (shutdown(candidate, SD_BOTH) == 0) return false;
            break;
        }
    }
    WinHttpCloseHandle(request);
    return true;
}

// ---- One exchange -------------------------------------------------------------------------------

enum class Trust { SystemStore, Anchors, LookOnly };

// What the status callback learns and decides about one request; the request's context value.
struct RequestState {
    Trust trust = Trust::SystemStore;
    const Anchors* anchors = nullptr;
    const std::wstring* host = nullptr;  // for the system store's host-name check
    bool secure = false;
    bool hasBody = false;
    bool connected = false;  // a connection to the server (or proxy) was opened for it
    int sends = 0;           // times WinHTTP was about to write the request
    bool untrusted = false;  // the presented certificate was refused and the request stopped
    bool resendRefused = false;
    bool handleClosed = false;  // closed in the callback; not to be closed again
    Certificate presented;      // the certificate of the connection the request was to take
};

void onSendingRequest(HINTERNET request, RequestState& exchange) {
    ++exchange.sends;
    if (exchange.secure) {
        PCCERT_CONTEXT certificate = nullptr;
        DWORD size = sizeof certificate;
        if (WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &certificate, &size) &&
            certificate != nullptr) {
            exchange.presented.reset(certificate);
        } else {
            exchange.presented.reset();
        }
        bool stop = false;
        switch (exchange.trust) {
            case Trust::SystemStore:
                // WinHTTP checked it in the handshake, but a connection kept alive may have been
                // opened for a request that trusted something else (wine shares kept connections
                // across sessions): each request checks the connection it is about to take.
                stop =
                    !exchange.presented || !systemTrusts(exchange.presented.get(), *exchange.host);
                exchange.untrusted = stop;
                break;
            case Trust::Anchors:
                stop = !exchange.presented || !exchange.anchors->Trust(exchange.presented.get());
                exchange.untrusted = stop;
                break;
            case Trust::LookOnly:
                stop = true;
                break;
        }
        if (stop) {
            exchange.handleClosed = cutConnection(request);
            return;
        }
    }
    // WinHTTP writes a request a second time when the reused connection it went out on died
    // before any answer came. The server may well have carried it out before the connection died,
    // so for a creation that silent second send can make a second action or assignment. Refusing
    // it turns the exchange into a transient failure that the client sees, retries knowingly and
    // logs, after which the installer's reconcile pass removes whatever was made twice. A request
    // without a body is sent again as it is: reading twice changes nothing.
    if (exchange.sends > 1 && exchange.hasBody) {
        exchange.resendRefused = true;
        exchange.handleClosed = cutConnection(request);
    }
}

void CALLBACK onStatus(HINTERNET request, DWORD_PTR context, DWORD status, void*, DWORD) {
    auto* exchange = reinterpret_cast<RequestState*>(context);
    if (exchange == nullptr) return;
    try {
        if (status == WINHTTP_CALLBACK_STATUS_CONNECTED_TO_SERVER) exchange->connected = true;
        if (status == WINHTTP_CALLBACK_STATUS_SENDING_REQUEST) onSendingRequest(request, *exchange);
    } catch (...) {
        exchange->untrusted = exchange->trust != Trust::SystemStore;
        exchange->handleClosed = cutConnection(request);
    }
}

struct UrlParts {
    std::string scheme;  // lower case
    std::wstring host;
    INTERNET_PORT port = 0;
    std::wstring target;  // path and query, as given
};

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

std::expected<UrlParts, Failure> parseUrl(const std::string& text) {
    std::wstring wide = platform::WideFromUtf8(text);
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
        return std::unexpected(
            Failure{Failure::Kind::UnparsableUrl, "the URL's host name \"" +
                                                      platform::Utf8FromWide(url.host) +
                                                      "\" is not a valid one"});
    }
    url.port = parts.nPort;
    url.target.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    url.target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (url.target.empty()) url.target = L"/";
    return url;
}

// The host as a URL carries it (IPv6 in brackets), for the proxy rules.
std::string urlHost(const std::wstring& host) {
    std::string narrowHost = platform::Utf8FromWide(host);
    if (narrowHost.find(':') != std::string::npos && narrowHost.front() != '[') {
        return "[" + narrowHost + "]";
    }
    return narrowHost;
}

struct ProxyParts {
    std::wstring server;  // "host:port" as WinHTTP takes it
    std::wstring user;
    std::wstring password;
};

// A proxy URL from the environment, "http://[user[:password]@]host[:port][/]" (the scheme may be
// left out). WinHTTP speaks to HTTP proxies only.
std::optional<ProxyParts> parseProxy(std::string_view url) {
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

// The time left of a limit that may be none (zero), as WinHTTP takes a time limit: milliseconds,
// zero meaning none.
class Deadline {
  public:
    explicit Deadline(std::chrono::seconds limit)
        : limited_(limit.count() > 0), end_(Clock::now() + limit) {}

    // The time left, at most `most` (which may be zero for none), at least 1 ms.
    int Left(milliseconds most = milliseconds(0)) const {
        if (!limited_) return static_cast<int>(most.count());
        auto left = std::chrono::duration_cast<milliseconds>(end_ - Clock::now());
        if (left < milliseconds(1)) left = milliseconds(1);
        if (most.count() > 0 && most < left) left = most;
        return static_cast<int>(std::min<long long>(left.count(), INT_MAX));
    }
    bool Passed() const { return limited_ && Clock::now() >= end_; }

  private:
    bool limited_;
    Clock::time_point end_;
};

void limitWaits(HINTERNET request, const Deadline& deadline, bool inHandshake) {
    // The handshake has no limit of its own in WinHTTP: while it may still be running, the
    // reads and writes of the connection are held to the handshake's limit.
    milliseconds handshake = inHandshake ? kHandshakeTimeLimit : milliseconds(0);
    WinHttpSetTimeouts(request, deadline.Left(), deadline.Left(kConnectTimeLimit),
                       deadline.Left(handshake), deadline.Left(handshake));
    // The wait for the answer's headers has a limit of its own (90 s unless set), taken when the
    // request is sent.
    int answer = deadline.Left();
    DWORD answerMs = answer == 0 ? INFINITE : static_cast<DWORD>(answer);
    WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &answerMs, sizeof answerMs);
}

std::string errorText(DWORD error) {
    switch (error) {
        case ERROR_WINHTTP_TIMEOUT:
            return "timed out";
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
            return "the name could not be resolved";
        case ERROR_WINHTTP_CANNOT_CONNECT:
            return "could not connect";
        case ERROR_WINHTTP_CONNECTION_ERROR:
            return "the connection was reset or closed";
        case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
            return "no valid answer came";
        case ERROR_WINHTTP_SECURE_FAILURE:
            return "the certificate was not trusted";
        case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
            return "the TLS handshake failed";
        default:
            break;
    }
    return "WinHTTP error " + std::to_string(error);
}

// The connection died or what came was no HTTP answer. wine reports some of these as the socket's
// own error.
bool connectionLost(DWORD error) {
    switch (error) {
        case ERROR_WINHTTP_CONNECTION_ERROR:
        case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
        case ERROR_WINHTTP_RESEND_REQUEST:
        case WSAECONNRESET:
        case WSAECONNABORTED:
            return true;
        default:
            return false;
    }
}

bool isTlsError(DWORD error) {
    switch (error) {
        case ERROR_WINHTTP_SECURE_FAILURE:
        case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
        case ERROR_WINHTTP_SECURE_INVALID_CA:
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
        case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
        case ERROR_WINHTTP_SECURE_CERT_REVOKED:
        case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
        case ERROR_WINHTTP_SECURE_INVALID_CERT:
            return true;
        default:
            return false;
    }
}

// Whether whatever listens at `host`:`port` answers in plain HTTP: it is sent the header of an
// empty TLS record and an empty line (no request, no credentials), which an HTTP server answers
// with an error page and a TLS server with an alert or silence.
bool answersInPlainHttp(const std::wstring& host, INTERNET_PORT port) {
    ADDRINFOW hints{};
    hints.ai_socktype = SOCK_STREAM;
    ADDRINFOW* found = nullptr;
    if (GetAddrInfoW(host.c_str(), std::to_wstring(port).c_str(), &hints, &found) != 0) {
        return false;
    }
    bool plain = false;
    SOCKET probe = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    if (probe != INVALID_SOCKET) {
        DWORD waitMs = static_cast<DWORD>(milliseconds(kProbeTimeLimit).count());
        setsockopt(probe, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&waitMs),
                   sizeof waitMs);
        setsockopt(probe, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&waitMs),
                   sizeof waitMs);
        if (connect(probe, found->ai_addr, static_cast<int>(found->ai_addrlen)) == 0) {
            // The empty record's header, then an end of line and an empty line: enough for an
            // HTTP server to answer that it could not read a request.
            const char record[] = {0x16, 0x03, 0x01, 0x00, 0x00, '\r', '\n', '\r', '\n'};
            char answer[5] = {};
            int got = 0;
            if (send(probe, record, sizeof record, 0) == sizeof record) {
                while (got < 5) {
                    int n = recv(probe, answer + got, 5 - got, 0);
                    if (n <= 0) break;
                    got += n;
                }
            }
            plain = got == 5 && std::memcmp(answer, "HTTP/", 5) == 0;
        }
        closesocket(probe);
    }
    FreeAddrInfoW(found);
    return plain;
}

}  // namespace

// The WinHTTP sessions the transport's requests share (WinHTTP keeps their connections alive
// between requests): one for direct requests and one per proxy, since a proxy given to a single
// request is not honoured everywhere (wine ignores it). And the bound on requests in flight.
class HttpsTransport::HandlePool {
  public:
    explicit HandlePool(const HttpsSettings& settings) : limit_(settings.parallelRequestLimit) {
        WSADATA data;
        winsockReady_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
        if (!settings.trustedCertificatePem.empty()) {
            anchors_.emplace(windows::PemCertificatesDer(settings.trustedCertificatePem));
        } else if (!settings.trustedCertificateFile.empty()) {
            // Read once: the file was checked before the transport was made. One that can no
            // longer be read trusts nothing.
            std::string text;
            if (!windows::ReadWholeFile(settings.trustedCertificateFile, text)) text.clear();
            anchors_.emplace(windows::PemCertificatesDer(text));
        }
    }
    ~HandlePool() {
        sessions_.clear();
        if (winsockReady_) WSACleanup();
    }

    // The session for requests through `proxy` ("host:port"), or direct when it is empty; made
    // on first use. Null when WinHTTP cannot make one.
    HINTERNET Session(const std::wstring& proxy) {
        std::lock_guard lock(mutex_);
        for (const auto& [server, session] : sessions_) {
            if (server == proxy) return session->handle;
        }
        auto session = std::make_unique<InternetHandle>(
            proxy.empty() ? WinHttpOpen(kUserAgent, WINHTTP_ACCESS_TYPE_NO_PROXY,
                                        WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0)
                          : WinHttpOpen(kUserAgent, WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy.c_str(),
                                        WINHTTP_NO_PROXY_BYPASS, 0));
        if (!*session) return nullptr;
        WinHttpSetStatusCallback(
            session->handle, onStatus,
            WINHTTP_CALLBACK_FLAG_SEND_REQUEST | WINHTTP_CALLBACK_FLAG_CONNECT_TO_SERVER, 0);
        if (limit_ > 0) {
            DWORD connections = static_cast<DWORD>(limit_);
            WinHttpSetOption(session->handle, WINHTTP_OPTION_MAX_CONNS_PER_SERVER, &connections,
                             sizeof connections);
        }
        HINTERNET handle = session->handle;
        sessions_.emplace_back(proxy, std::move(session));
        return handle;
    }
    const Anchors* TrustAnchors() const { return anchors_ ? &*anchors_ : nullptr; }

    // A place among the requests in flight, held for one exchange.
    class Lease {
      public:
        explicit Lease(HandlePool& pool) : pool_(pool) {
            std::unique_lock lock(pool_.mutex_);
            pool_.returned_.wait(
                lock, [this] { return pool_.limit_ == 0 || pool_.lent_ < pool_.limit_; });
            ++pool_.lent_;
        }
        ~Lease() {
            {
                std::lock_guard lock(pool_.mutex_);
                --pool_.lent_;
            }
            pool_.returned_.notify_one();
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

      private:
        HandlePool& pool_;
    };

  private:
    const std::size_t limit_;
    bool winsockReady_ = false;
    std::vector<std::pair<std::wstring, std::unique_ptr<InternetHandle>>> sessions_;
    std::optional<Anchors> anchors_;
    std::mutex mutex_;
    std::condition_variable returned_;
    std::size_t lent_ = 0;
};

namespace {

struct Attempt {
    bool ok = false;
    DWORD error = 0;
    Response response;
    bool cutShort = false;  // the answer announced more than came
};

// Sends `request` on a new request handle of `connection` and reads the whole answer.
Attempt run(HINTERNET connection, const UrlParts& url, const Request& request,
            const std::optional<ProxyParts>& proxy, const Deadline& deadline,
            RequestState& exchange) {
    Attempt attempt;
    std::wstring verb = platform::WideFromUtf8(request.method);
    DWORD flags = WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY;
    if (exchange.secure) flags |= WINHTTP_FLAG_SECURE;
    HINTERNET handle = WinHttpOpenRequest(connection, verb.c_str(), url.target.c_str(), nullptr,
                                          WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags);
    if (handle == nullptr) {
        attempt.error = GetLastError();
        return attempt;
    }
    auto closeHandle = [&] {
        if (!exchange.handleClosed) WinHttpCloseHandle(handle);
    };

    // Nothing the program did not ask for: no redirect followed (with the credentials), no
    // cookies kept, no Windows logon offered to the server.
    DWORD redirects = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(handle, WINHTTP_OPTION_REDIRECT_POLICY, &redirects, sizeof redirects);
    DWORD disable = WINHTTP_DISABLE_COOKIES;
    // Through a proxy, every request opens a tunnel of its own and closes it: some WinHTTPs
    // (wine's) keep tunnels by the proxy alone and would send a request for one server down a
    // tunnel to another.
    if (proxy) disable |= WINHTTP_DISABLE_KEEP_ALIVE;
    WinHttpSetOption(handle, WINHTTP_OPTION_DISABLE_FEATURE, &disable, sizeof disable);
    DWORD logon = WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH;
    WinHttpSetOption(handle, WINHTTP_OPTION_AUTOLOGON_POLICY, &logon, sizeof logon);
    if (exchange.secure && exchange.trust != Trust::SystemStore) {
        DWORD accept = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_CN_INVALID |
                       SECURITY_FLAG_IGNORE_CERT_DATE_INVALID |
                       SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE;
        WinHttpSetOption(handle, WINHTTP_OPTION_SECURITY_FLAGS, &accept, sizeof accept);
    }
    if (proxy && !proxy->user.empty()) {
        WinHttpSetOption(handle, WINHTTP_OPTION_PROXY_USERNAME,
                         const_cast<wchar_t*>(proxy->user.c_str()),
                         static_cast<DWORD>(proxy->user.size()));
        WinHttpSetOption(handle, WINHTTP_OPTION_PROXY_PASSWORD,
                         const_cast<wchar_t*>(proxy->password.c_str()),
                         static_cast<DWORD>(proxy->password.size()));
    }

    std::wstring headers =
        L"Content-Type: " + platform::WideFromUtf8(request.contentType) + L"\r\n";
    if (!request.authorization.empty()) {
        headers =
            L"Authorization: " + platform::WideFromUtf8(request.authorization) + L"\r\n" + headers;
    }
    std::string_view body = request.body ? std::string_view(*request.body) : std::string_view();
    exchange.hasBody = !body.empty();
    limitWaits(handle, deadline, exchange.secure);
    BOOL sent =
        WinHttpSendRequest(handle, headers.c_str(), static_cast<DWORD>(headers.size()),
                           const_cast<char*>(body.data()), static_cast<DWORD>(body.size()),
                           static_cast<DWORD>(body.size()), reinterpret_cast<DWORD_PTR>(&exchange));
    if (!sent || exchange.handleClosed || exchange.untrusted || exchange.resendRefused) {
        attempt.error = sent ? ERROR_WINHTTP_OPERATION_CANCELLED : GetLastError();
        closeHandle();
        return attempt;
    }
    limitWaits(handle, deadline, false);
    if (!WinHttpReceiveResponse(handle, nullptr) || exchange.handleClosed ||
        exchange.resendRefused) {
        attempt.error = exchange.handleClosed ? ERROR_WINHTTP_OPERATION_CANCELLED : GetLastError();
        closeHandle();
        return attempt;
    }
    DWORD status = 0;
    DWORD size = sizeof status;
    WinHttpQueryHeaders(handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    attempt.response.status = static_cast<long>(status);
    DWORD announced = 0;
    size = sizeof announced;
    bool hasLength =
        WinHttpQueryHeaders(handle, WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &announced, &size,
                            WINHTTP_NO_HEADER_INDEX) != FALSE;
    char buffer[16384];
    for (;;) {
        limitWaits(handle, deadline, false);
        DWORD got = 0;
        if (!WinHttpReadData(handle, buffer, sizeof buffer, &got)) {
            attempt.error = GetLastError();
            closeHandle();
            return attempt;
        }
        if (got == 0) break;
        attempt.response.body.append(buffer, got);
        if (deadline.Passed()) {
            attempt.error = ERROR_WINHTTP_TIMEOUT;
            closeHandle();
            return attempt;
        }
    }
    closeHandle();
    if (hasLength && attempt.response.body.size() < announced) {
        attempt.cutShort = true;
        return attempt;
    }
    attempt.ok = true;
    return attempt;
}

}  // namespace

HttpsTransport::HttpsTransport(HttpsSettings settings)
    : settings_(std::move(settings)), pool_(std::make_unique<HandlePool>(settings_)) {}

HttpsTransport::~HttpsTransport() = default;

namespace {

struct Look {
    bool handshake = false;  // the server completed a TLS handshake
    Certificate presented;
};

// Opens a TLS connection to the server, takes the certificate it presents and cuts the connection
// before a request is written: nothing is sent, so the certificate need not be trusted for this.
Look lookAt(HINTERNET session, const UrlParts& url, const std::optional<ProxyParts>& proxy) {
    Look look;
    InternetHandle connection(WinHttpConnect(session, url.host.c_str(), url.port, 0));
    if (!connection) return look;
    RequestState exchange;
    exchange.trust = Trust::LookOnly;
    exchange.secure = true;
    Request probe{"GET", {}, {}, std::nullopt};
    UrlParts target = url;
    target.target = L"/";
    run(connection.handle, target, probe, proxy, Deadline(kProbeTimeLimit), exchange);
    look.handshake = exchange.sends > 0;
    look.presented = std::move(exchange.presented);
    return look;
}

}  // namespace

transport::Answer HttpsTransport::Exchange(const Request& request) {
    auto url = parseUrl(request.url);
    if (!url) return std::unexpected(url.error());
    std::string proxyUrl = transport::ProxyFor(url->scheme, urlHost(url->host), url->port);
    std::optional<ProxyParts> proxy;
    if (!proxyUrl.empty()) {
        proxy = parseProxy(proxyUrl);
        if (!proxy) {
            Failure failure{Failure::Kind::NoResponse, "the proxy is not an http:// proxy"};
            failure.cause = Cause::ProxyRefused;
            return std::unexpected(std::move(failure));
        }
    }

    HandlePool::Lease lease(*pool_);
    HINTERNET session = pool_->Session(proxy ? proxy->server : std::wstring());
    if (session == nullptr) {
        return std::unexpected(Failure{Failure::Kind::NoResponse, "no WinHTTP session"});
    }
    InternetHandle connection(WinHttpConnect(session, url->host.c_str(), url->port, 0));
    if (!connection) {
        return std::unexpected(Failure{Failure::Kind::NoResponse, errorText(GetLastError())});
    }
    RequestState exchange;
    exchange.secure = url->scheme == "https";
    const Anchors* anchors = pool_->TrustAnchors();
    exchange.trust = anchors != nullptr ? Trust::Anchors : Trust::SystemStore;
    exchange.anchors = anchors;
    exchange.host = &url->host;
    Deadline deadline(settings_.exchangeTimeLimit);
    Attempt attempt = run(connection.handle, *url, request, proxy, deadline, exchange);
    if (attempt.ok) {
        // Through a proxy, an https request that never reached the point of going out over TLS
        // was answered by the proxy itself: the tunnel was refused.
        if (exchange.secure && exchange.sends == 0) {
            Failure failure{Failure::Kind::NoResponse, "the proxy answered " +
                                                           std::to_string(attempt.response.status) +
                                                           " instead of opening a tunnel"};
            failure.cause = Cause::ProxyRefused;
            return std::unexpected(std::move(failure));
        }
        return std::move(attempt.response);
    }

    bool proxied = proxy.has_value();
    bool sentOut = exchange.sends > 0 && !exchange.untrusted;
    Failure failure{Failure::Kind::NoResponse, errorText(attempt.error)};
    if (exchange.untrusted) {
        failure.detail = "the server's certificate is not among the trusted ones";
        failure.cause = Cause::UntrustedCertificate;
        failure.certificate = describeCertificate(exchange.presented.get());
        return std::unexpected(std::move(failure));
    }
    if (exchange.resendRefused) {
        failure.detail = kNotSentAgain;
        failure.transient = true;
        return std::unexpected(std::move(failure));
    }
    if (attempt.cutShort) {
        failure.detail = "the answer was cut off";
        failure.transient = true;
        return std::unexpected(std::move(failure));
    }
    // wine reports a socket's time limit as the socket error itself.
    if (attempt.error == ERROR_WINHTTP_TIMEOUT || attempt.error == WSAETIMEDOUT ||
        attempt.error == ERROR_TIMEOUT) {
        failure.cause = Cause::TimedOut;
        auto exchangeLimit = settings_.exchangeTimeLimit.count();
        bool exchangeBinds = exchangeLimit > 0;
        if (!exchange.connected && exchange.sends == 0) {
            bool connectBinds = !exchangeBinds || exchangeLimit > kConnectTimeLimit.count();
            failure.timeLimitSeconds = connectBinds ? kConnectTimeLimit.count() : exchangeLimit;
        } else if (exchange.secure && exchange.sends == 0 &&
                   (!exchangeBinds || exchangeLimit > kHandshakeTimeLimit.count())) {
            failure.detail = "TLS handshake took longer than 10 seconds";
            failure.timeLimitSeconds = kHandshakeTimeLimit.count();
        } else {
            failure.timeLimitSeconds = exchangeLimit;
            failure.transient = sentOut;
        }
        return std::unexpected(std::move(failure));
    }
    switch (attempt.error) {
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
            failure.cause = proxied ? Cause::ProxyRefused : Cause::HostNotFound;
            return std::unexpected(std::move(failure));
        case ERROR_WINHTTP_CANNOT_CONNECT:
            // Through a proxy, the connection that could not be made is the one to the proxy.
            failure.cause = proxied ? Cause::ProxyRefused : Cause::ConnectionRefused;
            return std::unexpected(std::move(failure));
        default:
            break;
    }
    if (exchange.secure && exchange.sends == 0 && isTlsError(attempt.error)) {
        // The handshake failed. Whether for the certificate (WinHTTP's own check of the system
        // store, which keeps the certificate to itself) or because no TLS server answered: a look
        // at what the server presents tells them apart.
        Look look = lookAt(session, *url, proxy);
        if (look.handshake && look.presented) {
            if (!systemTrusts(look.presented.get(), url->host)) {
                failure.cause = Cause::UntrustedCertificate;
                failure.certificate = describeCertificate(look.presented.get());
            }
        } else if (proxied) {
            // No TLS server at the end of the tunnel: the proxy refused to open it (WinHTTP does
            // not always report the proxy's answer; wine tries the handshake on it).
            failure.cause = Cause::ProxyRefused;
        } else if (answersInPlainHttp(url->host, url->port)) {
            failure.cause = Cause::HttpsToPlainHttpPort;
        }
        return std::unexpected(std::move(failure));
    }
    if (!exchange.secure && !proxied && connectionLost(attempt.error)) {
        // An http:// request to a server that speaks TLS on that port: it answers with an alert
        // or closes without a word, as a dying connection would.
        if (lookAt(session, *url, proxy).handshake) {
            failure.cause = Cause::PlainHttpToHttpsPort;
            return std::unexpected(std::move(failure));
        }
    }
    failure.transient = connectionLost(attempt.error);
    return std::unexpected(std::move(failure));
}

}  // namespace orvella::solarwinds
