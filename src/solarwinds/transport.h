// How a SWIS request reaches the server: one request, one answer or one failure. Every client
// operation sends through a Transport; the program's is the HTTPS transport (https_transport.h),
// and a test may put a fake in its place to answer in ways a real server rarely does.
//
// Thread-safety: Exchange is called from many threads at once; implementations must allow it.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace orvella::solarwinds {
namespace transport {

struct Request {
    std::string_view method;  // "GET", "POST" or "DELETE"
    std::string url;
    std::string authorization;        // the whole value of the "Authorization" header
    std::optional<std::string> body;  // sent as is when present
};

struct Response {
    long status = 0;
    std::string body;
};

struct Failure {
    enum class Kind {
        UnparsableUrl,  // nothing was sent
        NoResponse,     // unresolved, refused, TLS failure, no usable scheme or host, time limit
    };
    Kind kind;
    std::string cause;  // the transport's own words, for the debug log only
};

using Answer = std::expected<Response, Failure>;

}  // namespace transport

class Transport {
  public:
    virtual ~Transport() = default;

    // Sends one request (with "Content-Type: application/json") and waits for its answer.
    virtual transport::Answer Exchange(const transport::Request& request) = 0;

    // How many requests the transport carries at once; callers that start many bound their
    // tasks by it. Zero means no limit.
    virtual std::size_t ParallelRequestLimit() const = 0;
};

}  // namespace orvella::solarwinds
