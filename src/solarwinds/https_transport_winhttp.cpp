// The HTTPS transport on the system's WinHTTP, for the Windows build: with url_parts_winhttp.cpp,
// the only file that speaks to WinHTTP. Certificates are read and checked with crypt32
// (pem_certificates_win.h, certificate_trust_win.h).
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
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wide_text_win.h"
#include "solarwinds/certificate_trust_win.h"
#include "solarwinds/https_transport.h"
#include "solarwinds/pem_certificates_win.h"
#include "solarwinds/proxy.h"
#include "solarwinds/time_limits.h"
#include "solarwinds/url_parts_winhttp.h"

namespace orvella::solarwinds {

using transport::Failure;
using transport::Request;
using transport::Response;
using windows::Anchors;
using windows::Certificate;
using windows::ProxyParts;
using windows::UrlParts;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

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

// Whether the certificate of the connection the request is about to take is one the request
// trusts; it is kept for the failure either way.
bool trustsPresented(HINTERNET request, RequestState& exchange) {
    PCCERT_CONTEXT certificate = nullptr;
    DWORD size = sizeof certificate;
    if (WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &certificate, &size) &&
        certificate != nullptr) {
        exchange.presented.reset(certificate);
    } else {
        exchange.presented.reset();
    }
    switch (exchange.trust) {
        case Trust::SystemStore:
            // WinHTTP checked it in the handshake, but a connection kept alive may have been
            // opened for a request that trusted something else (wine shares kept connections
            // across sessions): each request checks the connection it is about to take.
            exchange.untrusted = !exchange.presented ||
                                 !windows::SystemTrusts(exchange.presented.get(), *exchange.host);
            return !exchange.untrusted;
        case Trust::Anchors:
            exchange.untrusted =
                !exchange.presented || !exchange.anchors->Trust(exchange.presented.get());
            return !exchange.untrusted;
        case Trust::LookOnly:
            return false;
    }
    return true;
}

void onSendingRequest(HINTERNET request, RequestState& exchange) {
    ++exchange.sends;
    if (exchange.secure && !trustsPresented(request, exchange)) {
        exchange.handleClosed = cutConnection(request);
        return;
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

// A new request handle of `connection` for `request`; null, with the error, when WinHTTP cannot
// make one.
HINTERNET openRequest(HINTERNET connection, const UrlParts& url, const Request& request,
                      bool secure, Attempt& attempt) {
    std::wstring verb = platform::WideFromUtf8(request.method);
    DWORD flags = WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY;
    if (secure) flags |= WINHTTP_FLAG_SECURE;
    HINTERNET handle = WinHttpOpenRequest(connection, verb.c_str(), url.target.c_str(), nullptr,
                                          WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags);
    if (handle == nullptr) attempt.error = GetLastError();
    return handle;
}

void setRequestOptions(HINTERNET handle, const std::optional<ProxyParts>& proxy,
                       const RequestState& exchange) {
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
}

std::wstring headersOf(const Request& request) {
    std::wstring headers =
        L"Content-Type: " + platform::WideFromUtf8(request.contentType) + L"\r\n";
    if (!request.authorization.empty()) {
        headers =
            L"Authorization: " + platform::WideFromUtf8(request.authorization) + L"\r\n" + headers;
    }
    return headers;
}

// Sends the request and waits for the answer's headers; false, with the error, when either fails
// or the status callback stopped the request.
bool sendRequest(HINTERNET handle, const Request& request, const Deadline& deadline,
                 RequestState& exchange, Attempt& attempt) {
    std::wstring headers = headersOf(request);
    std::string_view body = request.body ? std::string_view(*request.body) : std::string_view();
    exchange.hasBody = !body.empty();
    limitWaits(handle, deadline, exchange.secure);
    BOOL sent =
        WinHttpSendRequest(handle, headers.c_str(), static_cast<DWORD>(headers.size()),
                           const_cast<char*>(body.data()), static_cast<DWORD>(body.size()),
                           static_cast<DWORD>(body.size()), reinterpret_cast<DWORD_PTR>(&exchange));
    if (!sent || exchange.handleClosed || exchange.untrusted || exchange.resendRefused) {
        attempt.error = sent ? ERROR_WINHTTP_OPERATION_CANCELLED : GetLastError();
        return false;
    }
    limitWaits(handle, deadline, false);
    if (!WinHttpReceiveResponse(handle, nullptr) || exchange.handleClosed ||
        exchange.resendRefused) {
        attempt.error = exchange.handleClosed ? ERROR_WINHTTP_OPERATION_CANCELLED : GetLastError();
        return false;
    }
    return true;
}

bool numberHeader(HINTERNET handle, DWORD query, DWORD& value) {
    DWORD size = sizeof value;
    return WinHttpQueryHeaders(handle, query | WINHTTP_QUERY_FLAG_NUMBER,
                               WINHTTP_HEADER_NAME_BY_INDEX, &value, &size,
                               WINHTTP_NO_HEADER_INDEX) != FALSE;
}

// Reads the answer's status and its whole body within the deadline; false, with the error, when a
// read fails or the time runs out.
bool readAnswer(HINTERNET handle, const Deadline& deadline, Attempt& attempt) {
    DWORD status = 0;
    numberHeader(handle, WINHTTP_QUERY_STATUS_CODE, status);
    attempt.response.status = static_cast<long>(status);
    DWORD announced = 0;
    bool hasLength = numberHeader(handle, WINHTTP_QUERY_CONTENT_LENGTH, announced);
    char buffer[16384];
    for (;;) {
        limitWaits(handle, deadline, false);
        DWORD got = 0;
        if (!WinHttpReadData(handle, buffer, sizeof buffer, &got)) {
            attempt.error = GetLastError();
            return false;
        }
        if (got == 0) break;
        attempt.response.body.append(buffer, got);
        if (deadline.Passed()) {
            attempt.error = ERROR_WINHTTP_TIMEOUT;
            return false;
        }
    }
    attempt.cutShort = hasLength && attempt.response.body.size() < announced;
    return true;
}

// Sends `request` on a new request handle of `connection` and reads the whole answer.
Attempt run(HINTERNET connection, const UrlParts& url, const Request& request,
            const std::optional<ProxyParts>& proxy, const Deadline& deadline,
            RequestState& exchange) {
    Attempt attempt;
    HINTERNET handle = openRequest(connection, url, request, exchange.secure, attempt);
    if (handle == nullptr) return attempt;
    setRequestOptions(handle, proxy, exchange);
    if (sendRequest(handle, request, deadline, exchange, attempt) &&
        readAnswer(handle, deadline, attempt)) {
        attempt.ok = !attempt.cutShort;
    }
    if (!exchange.handleClosed) WinHttpCloseHandle(handle);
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

// The proxy the environment names for `url`, none when it names none; a proxy WinHTTP cannot
// speak to is refused.
std::expected<std::optional<ProxyParts>, Failure> proxyFor(const UrlParts& url) {
    std::string proxyUrl = transport::ProxyFor(url.scheme, windows::UrlHost(url.host), url.port);
    if (proxyUrl.empty()) return std::nullopt;
    std::optional<ProxyParts> proxy = windows::ParseProxy(proxyUrl);
    if (!proxy) {
        Failure failure{Failure::Kind::NoResponse, "the proxy is not an http:// proxy"};
        failure.cause = Cause::ProxyRefused;
        return std::unexpected(std::move(failure));
    }
    return proxy;
}

// The answer of a completed exchange, unless a proxy gave it in the server's place.
transport::Answer answerOf(Attempt attempt, const RequestState& exchange) {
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

// Where a failed exchange went, for a second look at the server when its failure alone does not
// tell what happened.
struct Destination {
    HINTERNET session;
    const UrlParts& url;
    const std::optional<ProxyParts>& proxy;
};

// A failure the status callback or the reading of the answer saw for itself.
std::optional<Failure> seenFailure(const Attempt& attempt, const RequestState& exchange) {
    Failure failure{Failure::Kind::NoResponse, errorText(attempt.error)};
    if (exchange.untrusted) {
        failure.detail = "the server's certificate is not among the trusted ones";
        failure.cause = Cause::UntrustedCertificate;
        failure.certificate = windows::DescribeCertificate(exchange.presented.get());
        return failure;
    }
    if (exchange.resendRefused) {
        failure.detail = kNotSentAgain;
        failure.transient = true;
        return failure;
    }
    if (attempt.cutShort) {
        failure.detail = "the answer was cut off";
        failure.transient = true;
        return failure;
    }
    return std::nullopt;
}

ExchangeStage stageOf(const RequestState& exchange) {
    if (!exchange.connected && exchange.sends == 0) return ExchangeStage::Connecting;
    if (exchange.secure && exchange.sends == 0) return ExchangeStage::Handshake;
    return ExchangeStage::Exchanging;
}

Failure timedOut(Failure failure, const RequestState& exchange,
                 std::chrono::seconds exchangeLimit) {
    failure.cause = Cause::TimedOut;
    ExchangeStage stage = stageOf(exchange);
    if (stage == ExchangeStage::Handshake && StageLimitBinds(stage, exchangeLimit)) {
        failure.detail = kHandshakeTooSlow;
    }
    failure.timeLimitSeconds = TimeLimitMet(stage, exchangeLimit).count();
    failure.transient = exchange.sends > 0 && !exchange.untrusted;
    return failure;
}

// A failure WinHTTP's error explains by itself: a time limit, a name not found, a connection
// refused.
std::optional<Failure> errorFailure(DWORD error, const RequestState& exchange, bool proxied,
                                    std::chrono::seconds exchangeLimit) {
    Failure failure{Failure::Kind::NoResponse, errorText(error)};
    // wine reports a socket's time limit as the socket error itself.
    if (error == ERROR_WINHTTP_TIMEOUT || error == WSAETIMEDOUT || error == ERROR_TIMEOUT) {
        return timedOut(std::move(failure), exchange, exchangeLimit);
    }
    switch (error) {
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
            failure.cause = proxied ? Cause::ProxyRefused : Cause::HostNotFound;
            return failure;
        case ERROR_WINHTTP_CANNOT_CONNECT:
            // Through a proxy, the connection that could not be made is the one to the proxy.
            failure.cause = proxied ? Cause::ProxyRefused : Cause::ConnectionRefused;
            return failure;
        default:
            return std::nullopt;
    }
}

// The handshake failed. Whether for the certificate (WinHTTP's own check of the system store,
// which keeps the certificate to itself) or because no TLS server answered: a look at what the
// server presents tells them apart.
Failure handshakeFailure(Failure failure, const Destination& to) {
    Look look = lookAt(to.session, to.url, to.proxy);
    if (look.handshake && look.presented) {
        if (!windows::SystemTrusts(look.presented.get(), to.url.host)) {
            failure.cause = Cause::UntrustedCertificate;
            failure.certificate = windows::DescribeCertificate(look.presented.get());
        }
    } else if (to.proxy) {
        // No TLS server at the end of the tunnel: the proxy refused to open it (WinHTTP does
        // not always report the proxy's answer; wine tries the handshake on it).
        failure.cause = Cause::ProxyRefused;
    } else if (answersInPlainHttp(to.url.host, to.url.port)) {
        failure.cause = Cause::HttpsToPlainHttpPort;
    }
    return failure;
}

// A failure that only a look at the server explains, or a lost connection.
Failure lookedAtFailure(DWORD error, const RequestState& exchange, const Destination& to) {
    Failure failure{Failure::Kind::NoResponse, errorText(error)};
    if (exchange.secure && exchange.sends == 0 && isTlsError(error)) {
        return handshakeFailure(std::move(failure), to);
    }
    if (!exchange.secure && !to.proxy && connectionLost(error)) {
        // An http:// request to a server that speaks TLS on that port: it answers with an alert
        // or closes without a word, as a dying connection would.
        if (lookAt(to.session, to.url, to.proxy).handshake) {
            failure.cause = Cause::PlainHttpToHttpsPort;
            return failure;
        }
    }
    failure.transient = connectionLost(error);
    return failure;
}

// What a failed exchange means: its cause for a hint, and whether the request may have been lost
// on the way.
Failure failureOf(const Attempt& attempt, const RequestState& exchange, const Destination& to,
                  std::chrono::seconds exchangeLimit) {
    if (auto seen = seenFailure(attempt, exchange)) return std::move(*seen);
    if (auto known = errorFailure(attempt.error, exchange, to.proxy.has_value(), exchangeLimit)) {
        return std::move(*known);
    }
    return lookedAtFailure(attempt.error, exchange, to);
}

}  // namespace

transport::Answer HttpsTransport::Exchange(const Request& request) {
    auto url = windows::ParseUrl(request.url);
    if (!url) return std::unexpected(url.error());
    auto proxy = proxyFor(*url);
    if (!proxy) return std::unexpected(std::move(proxy.error()));

    HandlePool::Lease lease(*pool_);
    HINTERNET session = pool_->Session(*proxy ? (*proxy)->server : std::wstring());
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
    Attempt attempt = run(connection.handle, *url, request, *proxy, deadline, exchange);
    if (attempt.ok) return answerOf(std::move(attempt), exchange);
    Destination to{session, *url, *proxy};
    return std::unexpected(failureOf(attempt, exchange, to, settings_.exchangeTimeLimit));
}

}  // namespace orvella::solarwinds
