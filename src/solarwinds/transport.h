// How a SWIS request reaches the server: one request, one answer or one failure. Every client
// operation sends through a Transport; the program's is the HTTPS transport (https_transport.h),
// which each run owns, and a test may put a fake in its place to answer in ways a real server
// rarely does. A transport also keeps the clock of the creations it gave up on, so that a workflow
// can wait until a slow server would have carried them out before it reads back what it wrote.
//
// Thread-safety: Exchange and the clock's members are called from many threads at once;
// implementations must allow it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/error.h"

namespace orvella::solarwinds {
namespace transport {

struct Request {
    std::string_view method;  // "GET", "POST" or "DELETE"
    std::string url;
    std::string authorization;  // the whole value of the "Authorization" header; none if empty
    std::optional<std::string> body;  // sent as is when present
    // The "Content-Type" header: SWIS takes JSON; a test alert carries the type its action holds.
    std::string contentType = "application/json";
};

struct Response {
    long status = 0;
    std::string body;
};

struct Failure {
    enum class Kind {
        UnparsableUrl,  // nothing was sent
        NoResponse,     // unresolved, refused, TLS failure, no usable scheme or host, time limit,
                        // connection dropped or answer cut off
    };
    Kind kind;
    std::string detail;  // the transport's own words, for the debug log only
    Cause cause = Cause::None;
    // The request may have been lost on the way (connection dropped, answer cut off, time limit
    // run out): sending it again may succeed. A refusal, an unknown name or an untrusted
    // certificate will fail the same way again.
    bool transient = false;
    std::int64_t timeLimitSeconds = 0;             // with Cause::TimedOut, the limit that ran out
    std::optional<PeerCertificate> certificate{};  // with Cause::UntrustedCertificate, when seen
};

using Answer = std::expected<Response, Failure>;

}  // namespace transport

class Transport {
  public:
    virtual ~Transport() = default;

    // Sends one request (with its "Content-Type") and waits for its answer.
    virtual transport::Answer Exchange(const transport::Request& request) = 0;

    // How many requests the transport carries at once; callers that start many bound their
    // tasks by it. Zero means no limit.
    virtual std::size_t ParallelRequestLimit() const = 0;

    // How many times a request that failed transiently (a transient Failure or a 5xx answer) is
    // sent again before its failure counts. Zero: every request is sent once.
    virtual std::size_t RetryLimit() const { return 0; }

    // A creation (POST) given up on after it went out, its time limit of `limit` having run out
    // while the server may still have been working on it: a merely slow server carries it out
    // within twice the limit. Notes that moment, the latest one counting.
    void NoteUnansweredCreation(std::chrono::seconds limit);
    // The moment by which every creation given up on so through this transport would have been
    // carried out; nothing when none went unanswered.
    std::optional<std::chrono::steady_clock::time_point> UnansweredCreationsSettleBy() const;

    // The certificate file the transport trusts in place of the system's store; empty when none.
    virtual std::string_view TrustedCertificateFile() const { return {}; }

    // Notes that a request carrying `authorization` was answered 200. CredentialsAccepted tells
    // whether one was, through this transport: a 403 to credentials the server accepted before
    // means a missing right, not a wrong password. Only a hash of the value is kept.
    void NoteAcceptedCredentials(std::string_view authorization);
    bool CredentialsAccepted(std::string_view authorization) const;

  private:
    // Time since the clock's epoch of the latest settle-by moment; zero for none.
    std::atomic<std::chrono::steady_clock::rep> unansweredSettleBy_{0};
    mutable std::mutex acceptedMutex_;
    std::unordered_set<std::size_t> accepted_;
};

}  // namespace orvella::solarwinds
