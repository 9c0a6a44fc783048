// The request convention every SWIS operation follows, and the decoding rules of its answers.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "core/base64.h"
#include "logging/log.h"
#include "solarwinds/client.h"
#include "solarwinds/request.h"

namespace orvella::solarwinds {
namespace detail {
namespace {

constexpr std::string_view kServicePath = "/SolarWinds/InformationService/v3/Json/";

}  // namespace

std::string ServiceUrl(std::string_view base, std::string_view path) {
    return fmt::format("{}{}{}", base, kServicePath, path);
}

std::string QueryUrl(std::string_view base, std::string_view swql) {
    std::string encoded;
    for (char c : swql) {
        if (c == ' ') {
            encoded += "%20";
        } else {
            encoded += c;
        }
    }
    return ServiceUrl(base, "Query?query=" + encoded);
}

std::string BasicAuthorization(std::string_view user, std::string_view password) {
    return "Basic " + Base64(fmt::format("{}:{}", user, password));
}

namespace {

// What one attempt came to: the body of a 200 answer, or an error and whether a second attempt
// may fare better.
struct Attempt {
    std::optional<std::string> body;
    Error error;
    bool transient = false;
    std::string why;  // for the debug log
};

// What an answer other than 200 says about the failure, for the hint beside its sentence.
Cause causeOfStatus(long status) {
    if (status == 401) return Cause::AuthenticationRefused;
    if (status == 403) return Cause::AccessDenied;
    if (status == 404) return Cause::NotInformationService;
    if (status >= 500 && status <= 599) return Cause::ServerFailed;
    return Cause::None;
}

Attempt judge(transport::Answer answer, std::string_view stage) {
    if (!answer) {
        const auto& failure = answer.error();
        std::string text =
            failure.kind == transport::Failure::Kind::UnparsableUrl
                ? fmt::format("Error forming request to SolarWinds (during {})", stage)
                : fmt::format("Cannot reach SolarWinds server (during {})", stage);
        Error error{std::move(text), failure.cause, failure.timeLimitSeconds};
        error.certificate = failure.certificate;
        return {std::nullopt, std::move(error), failure.transient, failure.detail};
    }
    long status = answer->status;
    if (status == 200) return {std::move(answer->body), {}, false, {}};
    Error error{fmt::format("SolarWinds server returned an invalid response (during {})", stage),
                causeOfStatus(status)};
    error.httpStatus = status;
    return {std::nullopt, std::move(error), status >= 500 && status <= 599,
            fmt::format("HTTP status {}", status)};
}

// The wait before the retry that follows attempt `attempt` (0 for the first): 0.2 s, 0.6 s,
// 1.8 s ... up to 5 s, each spread by a quarter either way, so that the many requests a failing
// moment hits do not all come back at the same instant.
std::chrono::milliseconds backOff(std::size_t attempt) {
    double wait = 200.0;
    for (std::size_t i = 0; i < attempt && wait < 5000.0; ++i) wait *= 3.0;
    wait = std::min(wait, 5000.0);
    thread_local std::minstd_rand random{std::random_device{}()};
    std::uniform_real_distribution<double> spread(0.75, 1.25);
    return std::chrono::milliseconds(static_cast<long long>(wait * spread(random)));
}

void noteUnansweredCreation(Transport& carrier, std::string_view method, const Error& error) {
    if (method != "POST" || error.cause != Cause::TimedOut || error.timeLimitSeconds <= 0) return;
    carrier.NoteUnansweredCreation(std::chrono::seconds(error.timeLimitSeconds));
}

}  // namespace

Result<std::string> Send(const SolarWindsClient& client, std::string_view stage,
                         std::string_view method, std::string url,
                         std::optional<std::string> body) {
    transport::Request request{method, std::move(url),
                               BasicAuthorization(client.Username, client.Password),
                               std::move(body)};
    Transport& carrier = client.Carrier();
    const std::size_t retries = carrier.RetryLimit();
    for (std::size_t attempt = 0;; ++attempt) {
        Attempt outcome = judge(carrier.Exchange(request), stage);
        if (outcome.body) return std::move(*outcome.body);
        noteUnansweredCreation(carrier, method, outcome.error);
        if (!outcome.transient || attempt >= retries) {
            logging::Debugf("SWIS %s request (during %s) failed: %s", std::string(method),
                            std::string(stage), outcome.why);
            return std::unexpected(std::move(outcome.error));
        }
        auto wait = backOff(attempt);
        // A creation sent again may be carried out twice; the install's reconcile pass removes
        // what was made twice.
        logging::Debugf(
            "SWIS %s request (during %s) failed: %s; sending it again in %d ms "
            "(retry %d of %d)",
            std::string(method), std::string(stage), outcome.why,
            static_cast<long long>(wait.count()), attempt + 1, retries);
        std::this_thread::sleep_for(wait);
    }
}

Error NoQueryAnswer(std::string_view stage, std::size_t size) {
    logging::Debugf("SWIS query (during %s) answered 200 with %d bytes that are no query answer",
                    std::string(stage), size);
    return {fmt::format("SolarWinds server returned an invalid response (during {})", stage)};
}

Result<std::string> Create(const SolarWindsClient& client, std::string_view stage,
                           std::string_view entity, std::string request) {
    auto body = Send(client, stage, "POST",
                     ServiceUrl(client.URL, fmt::format("Create/{}", entity)), std::move(request));
    if (!body) return std::unexpected(body.error());
    std::string uri = DecodeCreatedUri(*body);
    if (uri.empty()) {
        logging::Debugf(
            "SWIS creation (during %s) answered 200 with %d bytes that are no entity URI",
            std::string(stage), body->size());
        return Fail(
            fmt::format("SolarWinds server returned an invalid response (during {})", stage));
    }
    return uri;
}

Status Update(const SolarWindsClient& client, std::string_view stage, std::string_view uri,
              std::string_view member, std::string_view value) {
    auto answer = Send(client, stage, "POST", ServiceUrl(client.URL, uri),
                       fmt::format("{{\n    \"{}\": {}\n    }}", member, value));
    if (!answer) return std::unexpected(answer.error());
    return {};
}

}  // namespace detail

std::string JsonStringContent(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '"':
                escaped += "\\\"";
                break;
            case '\\':
                escaped += "\\\\";
                break;
            case '\n':
                escaped += "\\n";
                break;
            case '\r':
                escaped += "\\r";
                break;
            case '\t':
                escaped += "\\t";
                break;
            case '\b':
                escaped += "\\b";
                break;
            case '\f':
                escaped += "\\f";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    escaped += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
                } else {
                    escaped += c;
                }
        }
    }
    return escaped;
}

Transport& SolarWindsClient::Carrier() const {
    return *transport;
}

Status SolarWindsClient::DeleteResource(const std::string& uri) const {
    auto answer = detail::Send(*this, "resource deletion", "DELETE", detail::ServiceUrl(URL, uri));
    if (!answer) return std::unexpected(answer.error());
    return {};
}

}  // namespace orvella::solarwinds
