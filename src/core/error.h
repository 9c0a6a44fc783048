// Errors as values: every fallible operation returns its result or one fixed English sentence.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvella {

// Why a request failed, where the program can tell: a face turns it into a hint in plain words
// beside the fixed sentence, which stays the same whatever the cause.
enum class Cause {
    None,                   // unknown, or nothing a hint could add
    UntrustedCertificate,   // the server's certificate did not verify against the trusted ones
    AuthenticationRefused,  // the server answered 401: user name or password refused
    AccessDenied,           // the server answered 403 to credentials it had accepted in this run
    Forbidden,              // the server answered 403 before accepting these credentials at all:
                            // a wrong password, or a user without the right
    WebPage,                // the server answered a web page (HTML), not the service's JSON
    Redirected,             // the server answered with a redirect (3xx), as a web site does
    ServicePathInUrl,       // the server URL holds the service's own path (".../Json/Query")
    NotInformationService,  // the server answered 404: the address is not the service's
    ServerFailed,           // the server answered 5xx (`httpStatus` says which)
    PlainHttpToHttpsPort,   // an http:// request met a server that speaks TLS
    HttpsToPlainHttpPort,   // an https:// request met a server that speaks plain HTTP
    ConnectionRefused,      // nothing accepted a connection at that host and port
    HostNotFound,           // the server's name does not resolve
    ProxyRefused,           // the proxy could not be reached or would not open the tunnel
    TimedOut,               // no complete answer within a time limit
};

// The certificate a server presented when it was not trusted, so that a person can compare it
// with the one the server shows and choose to trust it. None of it is secret.
struct PeerCertificate {
    std::string sha256;   // the fingerprint, as upper-case hex pairs joined by ':'
    std::string subject;  // the subject name in RFC 2253 form, control characters escaped
    std::string pem;      // the certificate itself
};

// A failure. `text` is a fixed sentence meant for the user; it never carries the underlying cause
// (transport error, status code, body), which is logged at debug level where it is met. `cause`
// tells a face what kind of failure it was, never with a secret.
struct Error {
    std::string text;
    Cause cause = Cause::None;
    // With Cause::TimedOut: the time limit that ran out, in seconds.
    std::int64_t timeLimitSeconds = 0;
    // The HTTP status of an answer that failed the request; 0 when no answer came.
    long httpStatus = 0;
    // With Cause::UntrustedCertificate: the certificate the server presented, when it was seen.
    std::optional<PeerCertificate> certificate{};
    // With Cause::UntrustedCertificate, when a certificate file was given to trust: the SHA-256
    // fingerprints of the certificates in it, in the form of PeerCertificate::sha256.
    std::vector<std::string> givenCertificates{};
    // With Cause::WebPage, Redirected and ServicePathInUrl: where the service would be on the
    // host that was asked ("https://<host>:17774"), when the address could be read.
    std::string serviceAddress{};

    // Two errors are the same failure when they say the same sentence; the cause only adds to it.
    friend bool operator==(const Error& a, const Error& b) { return a.text == b.text; }
};

template <class T>
using Result = std::expected<T, Error>;

// The outcome of an operation that returns nothing but may fail.
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(std::string text) {
    return std::unexpected(Error{std::move(text)});
}

inline std::unexpected<Error> Fail(std::string text, Cause cause,
                                   std::int64_t timeLimitSeconds = 0) {
    return std::unexpected(Error{std::move(text), cause, timeLimitSeconds});
}

}  // namespace orvella
