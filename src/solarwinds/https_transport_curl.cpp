// The HTTPS transport on libcurl: the only file that speaks to libcurl (and, with
// certificate_file_posix.cpp, to OpenSSL: here for the handshake clock and the certificate a server
// presents). Every libcurl and OpenSSL callback here catches what it could throw.
#include "solarwinds/https_transport.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "core/case_folding.h"
#include "solarwinds/proxy.h"
#include "solarwinds/time_limits.h"

namespace orvella::solarwinds {

using transport::Failure;
using transport::Request;
using transport::Response;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kIdleHandlesWithoutBound = 32;
// Past this, an announced length is not trusted enough to reserve it before the data arrives.
constexpr curl_off_t kMostReservedBodyBytes = 64 * 1024 * 1024;

using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

// One libcurl transfer handle with the connections it keeps alive between requests, and the
// state of the request it is running.
struct Handle {
    CURL* easy = nullptr;
    std::string body;
    std::string_view upload;     // the request's body, handed to libcurl as it asks
    std::size_t uploaded = 0;    // how much of it libcurl has taken
    bool resendRefused = false;  // libcurl wanted to send the request again; see onRewind
    char errorText[CURL_ERROR_SIZE] = {};
    bool inHandshake = false;
    bool handshakeTooSlow = false;
    Clock::time_point handshakeStarted;
    // The certificate the server presented in this request's handshake, whether or not it was
    // trusted: shown to the person when it was not.
    Certificate presented{nullptr, X509_free};

    Handle() : easy(curl_easy_init()) {}
    ~Handle() { curl_easy_cleanup(easy); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

int handshakeIndex() {
    static int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

void onTlsProgress(const SSL* ssl, int where, int) {
    auto* handle =
        static_cast<Handle*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), handshakeIndex()));
    if (handle == nullptr) return;
    if ((where & SSL_CB_HANDSHAKE_START) && !handle->inHandshake) {
        handle->inHandshake = true;
        handle->handshakeStarted = Clock::now();
    }
    if (where & SSL_CB_HANDSHAKE_DONE) handle->inHandshake = false;
}

// Called for each certificate of the server's chain, the leaf's last; keeps the leaf (the
// certificate being verified) and leaves the verdict as OpenSSL reached it. libcurl gives no
// certificate of a connection whose verification failed, which is when a person needs it.
int onVerify(int verified, X509_STORE_CTX* store) {
    auto* ssl =
        static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    if (ssl == nullptr) return verified;
    auto* handle =
        static_cast<Handle*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), handshakeIndex()));
    X509* leaf = X509_STORE_CTX_get0_cert(store);
    if (handle == nullptr || leaf == nullptr || handle->presented) return verified;
    if (X509_up_ref(leaf) == 1) handle->presented.reset(leaf);
    return verified;
}

// Called for every new TLS connection (after libcurl set the verification mode): starts the
// handshake clock that onProgress reads and watches the certificate the server presents.
CURLcode onNewTlsContext(CURL*, void* context, void* handle) {
    auto* tls = static_cast<SSL_CTX*>(context);
    SSL_CTX_set_ex_data(tls, handshakeIndex(), handle);
    SSL_CTX_set_info_callback(tls, onTlsProgress);
    SSL_CTX_set_verify(tls, SSL_CTX_get_verify_mode(tls), onVerify);
    return CURLE_OK;
}

std::string bioText(BIO* bio) {
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

std::string sha256Fingerprint(X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (X509_digest(certificate, EVP_sha256(), digest, &size) != 1) return {};
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        if (i > 0) text += ':';
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0xf];
    }
    return text;
}

// The subject with every control character and non-ASCII byte escaped: the server chose it, and
// it is printed on terminals.
std::string subjectOf(X509* certificate) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio) return {};
    X509_NAME_print_ex(bio.get(), X509_get_subject_name(certificate), 0,
                       XN_FLAG_RFC2253 & ~ASN1_STRFLGS_UTF8_CONVERT);
    return bioText(bio.get());
}

std::string pemOf(X509* certificate) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio || PEM_write_bio_X509(bio.get(), certificate) != 1) return {};
    return bioText(bio.get());
}

std::optional<PeerCertificate> describeCertificate(X509* certificate) {
    if (certificate == nullptr) return std::nullopt;
    PeerCertificate described{sha256Fingerprint(certificate), subjectOf(certificate),
                              pemOf(certificate)};
    if (described.sha256.empty() || described.pem.empty()) return std::nullopt;
    return described;
}

// libcurl has no limit for the handshake alone; abort the transfer once it has run too long.
int onProgress(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* handle = static_cast<Handle*>(data);
    if (handle->inHandshake && Clock::now() - handle->handshakeStarted > kHandshakeTimeLimit) {
        handle->handshakeTooSlow = true;
        return 1;
    }
    return 0;
}

// An answer that says its length gets its whole buffer at once: grown piece by piece, a body of a
// few megabytes (ten thousand rows) would at one moment be held twice, as the string copies itself
// into a buffer twice the size.
void reserveAnnouncedLength(Handle& handle) {
    curl_off_t length = -1;
    if (curl_easy_getinfo(handle.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
        return;
    if (length > 0 && length <= kMostReservedBodyBytes)
        handle.body.reserve(static_cast<std::size_t>(length));
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* opaque) {
    try {
        auto* handle = static_cast<Handle*>(opaque);
        if (handle->body.empty()) reserveAnnouncedLength(*handle);
        handle->body.append(data, size * count);
        return size * count;
    } catch (...) {
        return 0;  // libcurl ends the transfer with a write error
    }
}

std::size_t onUpload(char* buffer, std::size_t size, std::size_t count, void* data) {
    auto* handle = static_cast<Handle*>(data);
    std::size_t piece = std::min(size * count, handle->upload.size() - handle->uploaded);
    std::memcpy(buffer, handle->upload.data() + handle->uploaded, piece);
    handle->uploaded += piece;
    return piece;
}

// libcurl rewinds a body for one reason here: a reused connection died before any answer came,
// and it is about to send the request again on a fresh one. The server may well have carried the
// request out before the connection died, so for a creation that silent second send can make a
// second action or assignment. Refusing it turns the exchange into a transient failure that the
// client sees, retries knowingly and logs, after which the installer's reconcile pass removes
// whatever was made twice; with retries off, the request is sent exactly once. Until libcurl has
// taken a byte of the body, the server cannot have received the request whole, and the second
// send is harmless.
int onRewind(void* data, curl_off_t offset, int origin) {
    auto* handle = static_cast<Handle*>(data);
    if (offset == 0 && origin == SEEK_SET && handle->uploaded == 0) return CURL_SEEKFUNC_OK;
    handle->resendRefused = true;
    return CURL_SEEKFUNC_FAIL;
}

struct UrlParts {
    std::string scheme;
    std::string host;
    int port = 0;
};

std::string urlPart(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr) return {};
    std::string copy(text);
    curl_free(text);
    return copy;
}

// Parses the URL as libcurl will. A URL without a usable scheme cannot be sent anywhere, which
// counts as no response; any other rejection means the request could not be formed.
std::expected<UrlParts, Failure> parseUrl(const std::string& text) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
    CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0);
    if (code == CURLUE_BAD_SCHEME || code == CURLUE_UNSUPPORTED_SCHEME) {
        return std::unexpected(Failure{Failure::Kind::NoResponse, curl_url_strerror(code)});
    }
    if (code != CURLUE_OK) {
        return std::unexpected(Failure{Failure::Kind::UnparsableUrl, curl_url_strerror(code)});
    }
    UrlParts parts;
    parts.scheme = urlPart(url.get(), CURLUPART_SCHEME);
    parts.host = urlPart(url.get(), CURLUPART_HOST);
    std::string port = urlPart(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    parts.port = port.empty() ? 0 : std::atoi(port.c_str());
    return parts;
}

using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

HeaderList headersFor(const Request& request) {
    curl_slist* list = nullptr;
    if (!request.authorization.empty()) {
        list = curl_slist_append(list, ("Authorization: " + request.authorization).c_str());
    }
    list = curl_slist_append(list, ("Content-Type: " + request.contentType).c_str());
    list = curl_slist_append(list, "Expect:");  // send bodies at once, without a 100 round trip
    return HeaderList(list, curl_slist_free_all);
}

void setMethodAndBody(Handle& handle, const Request& request) {
    CURL* easy = handle.easy;
    if (request.method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
    } else {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, std::string(request.method).c_str());
    }
    if (request.body && !request.body->empty()) {
        // Through the read callback rather than from memory: libcurl rewinds an in-memory body
        // without asking, so a second send of the request would go unseen (onRewind).
        if (request.method != "POST") curl_easy_setopt(easy, CURLOPT_POST, 1L);
        handle.upload = *request.body;
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body->size()));
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, onUpload);
        curl_easy_setopt(easy, CURLOPT_READDATA, &handle);
        curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, onRewind);
        curl_easy_setopt(easy, CURLOPT_SEEKDATA, &handle);
    } else if (request.body) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
    } else if (request.method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
    }
}

void setVerification(CURL* easy, const HttpsSettings& settings) {
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    if (!settings.trustedCertificatePem.empty()) {
        // That one certificate and nothing else: no file, no system store.
        curl_blob pem{const_cast<char*>(settings.trustedCertificatePem.data()),
                      settings.trustedCertificatePem.size(), CURL_BLOB_COPY};
        curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &pem);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
        return;
    }
    const std::string& trusted = settings.trustedCertificateFile;
    if (trusted.empty()) {
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        return;
    }
    // The file's certificates alone are the trust anchors. The certificate a SWIS server makes
    // for itself names no host, so there is nothing to compare the host name with.
    curl_easy_setopt(easy, CURLOPT_CAINFO, trusted.c_str());
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
}

void setTimeLimits(CURL* easy, std::chrono::seconds exchangeLimit) {
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(kConnectTimeLimit.count()));
    auto limit = exchangeLimit.count();
    long milliseconds = limit <= 0 ? 0L : limit >= LONG_MAX / 1000 ? LONG_MAX : limit * 1000;
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, milliseconds);
}

void prepare(Handle& handle, const Request& request, curl_slist* headers, const std::string& proxy,
             const HttpsSettings& settings) {
    CURL* easy = handle.easy;
    curl_easy_reset(easy);  // keeps the handle's live connections
    handle.body.clear();
    handle.upload = {};
    handle.uploaded = 0;
    handle.resendRefused = false;
    handle.errorText[0] = '\0';
    handle.inHandshake = false;
    handle.handshakeTooSlow = false;
    handle.presented.reset();

    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "orvella-solarwinds-setup");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    setMethodAndBody(handle, request);

    // Always set, so that libcurl never consults the environment itself.
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "");

    setVerification(easy, settings);
    setTimeLimits(easy, settings.exchangeTimeLimit);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, onNewTlsContext);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &handle);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &handle);

    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &handle);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, handle.errorText);
}

std::string describe(const Handle& handle, CURLcode code) {
    if (handle.handshakeTooSlow) return kHandshakeTooSlow;
    if (handle.resendRefused) {
        return "the connection died before an answer came; not sent again on a fresh one";
    }
    std::string text = curl_easy_strerror(code);
    if (handle.errorText[0] != '\0') text += std::string(": ") + handle.errorText;
    return text;
}

// What a failed transfer means: its cause for a hint, and whether the request may have been lost
// on the way (sending it again may then succeed). A refusal, an unknown name or an untrusted
// certificate will be met again; so will a connection or handshake that does not come about in
// time, and nothing was sent then.
// An https:// request answered in plain HTTP fails in the handshake: OpenSSL reads the start of
// an HTTP answer as a record of a protocol version it does not know.
bool metPlainHttp(const Handle& handle, CURLcode code) {
    std::string_view text = handle.errorText;
    return code == CURLE_SSL_CONNECT_ERROR &&
           (text.find("wrong version number") != std::string_view::npos ||
            text.find("packet length too long") != std::string_view::npos);
}

// An http:// request answered by a TLS server: the server sends a TLS alert, which libcurl takes
// for an HTTP/0.9 answer or a reply it cannot read. (Many close without a word instead; see
// speaksTls.)
bool metTls(CURLcode code, std::string_view scheme) {
    if (scheme != "http") return false;
    return code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_WEIRD_SERVER_REPLY;
}

// An http:// request that got no answer at all, straight to the server: a server that speaks TLS
// on that port closes such a connection without a word, as a dying connection would.
bool mayBeTlsPort(CURLcode code, std::string_view scheme, bool proxied) {
    return scheme == "http" && !proxied && (code == CURLE_GOT_NOTHING || code == CURLE_RECV_ERROR);
}

// Whether the server at `url`'s host and port completes a TLS handshake. Nothing is sent over the
// connection (no request, no credentials), so its certificate need not be trusted for this.
bool speaksTls(const UrlParts& url) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> probe(curl_easy_init(), curl_easy_cleanup);
    if (!probe) return false;
    std::string target = "https://" + url.host + ":" + std::to_string(url.port) + "/";
    CURL* easy = probe.get();
    curl_easy_setopt(easy, CURLOPT_URL, target.c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, 5L);
    return curl_easy_perform(easy) == CURLE_OK;
}

Failure failureOf(const Handle& handle, CURLcode code, bool proxied, std::string_view scheme,
                  const HttpsSettings& settings) {
    Failure failure{Failure::Kind::NoResponse, describe(handle, code)};
    long connectAnswer = 0;
    curl_easy_getinfo(handle.easy, CURLINFO_HTTP_CONNECTCODE, &connectAnswer);
    if (proxied && connectAnswer != 0 && (connectAnswer < 200 || connectAnswer > 299)) {
        failure.cause = Cause::ProxyRefused;
        return failure;
    }
    if (handle.handshakeTooSlow) {
        failure.cause = Cause::TimedOut;
        failure.timeLimitSeconds = kHandshakeTimeLimit.count();
        return failure;
    }
    if (metPlainHttp(handle, code)) {
        failure.cause = Cause::HttpsToPlainHttpPort;
        return failure;
    }
    if (metTls(code, scheme)) {
        failure.cause = Cause::PlainHttpToHttpsPort;
        return failure;
    }
    switch (code) {
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
            failure.cause = Cause::UntrustedCertificate;
            failure.certificate = describeCertificate(handle.presented.get());
            break;
        case CURLE_COULDNT_RESOLVE_PROXY:
            failure.cause = Cause::ProxyRefused;
            break;
        case CURLE_COULDNT_RESOLVE_HOST:
            failure.cause = Cause::HostNotFound;
            break;
        case CURLE_COULDNT_CONNECT:
            // Through a proxy, the connection that could not be made is the one to the proxy.
            failure.cause = proxied ? Cause::ProxyRefused : Cause::ConnectionRefused;
            break;
        case CURLE_OPERATION_TIMEDOUT: {
            failure.cause = Cause::TimedOut;
            curl_off_t connected = 0;
            curl_easy_getinfo(handle.easy, CURLINFO_CONNECT_TIME_T, &connected);
            ExchangeStage stage =
                connected == 0 ? ExchangeStage::Connecting : ExchangeStage::Exchanging;
            failure.timeLimitSeconds = TimeLimitMet(stage, settings.exchangeTimeLimit).count();
            long sent = 0;
            curl_easy_getinfo(handle.easy, CURLINFO_REQUEST_SIZE, &sent);
            failure.transient = sent > 0;
            break;
        }
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_SEND_FAIL_REWIND:
            failure.transient = true;
            break;
        default:
            break;
    }
    return failure;
}

}  // namespace

// Lends handles to requests: the most recently returned first, since its connection is the one
// most likely still open. Never more than the limit lent at once.
class HttpsTransport::HandlePool {
  public:
    // `limit` handles lent at once at most, zero for no limit.
    explicit HandlePool(std::size_t limit) : limit_(limit) {}

    std::unique_ptr<Handle> Acquire() {
        std::unique_lock lock(mutex_);
        returned_.wait(lock, [this] { return limit_ == 0 || lent_ < limit_; });
        ++lent_;
        if (idle_.empty()) return std::make_unique<Handle>();
        auto handle = std::move(idle_.back());
        idle_.pop_back();
        return handle;
    }

    // A handle not kept is cleaned up, closing its connections, after the lock is released.
    void Release(std::unique_ptr<Handle> handle) {
        {
            std::lock_guard lock(mutex_);
            --lent_;
            // Without a bound, thousands of handles may have been lent at once; keep only as
            // many (and their connections) as a bounded pool would.
            std::size_t keep = std::max(limit_, kIdleHandlesWithoutBound);
            if (handle->easy != nullptr && idle_.size() < keep) idle_.push_back(std::move(handle));
        }
        returned_.notify_one();
    }

    // A handle borrowed for one request.
    class Lease {
      public:
        explicit Lease(HandlePool& pool) : pool_(pool), handle_(pool.Acquire()) {}
        ~Lease() { pool_.Release(std::move(handle_)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Handle& operator*() const { return *handle_; }
        Handle* operator->() const { return handle_.get(); }

      private:
        HandlePool& pool_;
        std::unique_ptr<Handle> handle_;
    };

  private:
    const std::size_t limit_;
    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<std::unique_ptr<Handle>> idle_;
    std::size_t lent_ = 0;
};

HttpsTransport::HttpsTransport(HttpsSettings settings)
    : settings_(std::move(settings)),
      pool_(std::make_unique<HandlePool>(settings_.parallelRequestLimit)) {
    static const bool initialised = [] {
        return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    }();
    (void)initialised;
}

HttpsTransport::~HttpsTransport() = default;

transport::Answer HttpsTransport::Exchange(const Request& request) {
    auto url = parseUrl(request.url);
    if (!url) return std::unexpected(url.error());
    std::string proxy = transport::ProxyFor(url->scheme, url->host, url->port);
    HeaderList headers = headersFor(request);

    HandlePool::Lease handle(*pool_);
    if (handle->easy == nullptr) {
        return std::unexpected(Failure{Failure::Kind::NoResponse, "no transfer handle"});
    }
    prepare(*handle, request, headers.get(), proxy, settings_);
    CURLcode code = curl_easy_perform(handle->easy);
    if (code != CURLE_OK) {
        std::string scheme = AsciiLowerCase(url->scheme);
        Failure failure = failureOf(*handle, code, !proxy.empty(), scheme, settings_);
        if (mayBeTlsPort(code, scheme, !proxy.empty()) && speaksTls(*url)) {
            failure.cause = Cause::PlainHttpToHttpsPort;
            failure.transient = false;  // it will answer the same way again
        }
        return std::unexpected(std::move(failure));
    }
    Response response;
    curl_easy_getinfo(handle->easy, CURLINFO_RESPONSE_CODE, &response.status);
    response.body = std::move(handle->body);
    return response;
}

}  // namespace orvella::solarwinds
