// The request convention every SWIS operation follows, and the decoding rules of its answers.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "core/base64.h"
#include "core/case_folding.h"
#include "core/web_address.h"
#include "logging/log.h"
#include "solarwinds/certificate_file.h"
#include "solarwinds/client.h"
#include "solarwinds/request.h"

namespace orvella::solarwinds {
namespace detail {
namespace {

constexpr std::string_view kServicePath = "/SolarWinds/InformationService/v3/Json/";
// Where the Information Service listens unless its administrator moved it.
constexpr int kServicePort = 17774;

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

// What an answer other than 200 says about the failure, for the hint beside its sentence. A 403
// says the user lacks a right only once the same credentials were accepted: some servers answer
// 403, not 401, to a wrong password.
Cause causeOfStatus(long status, bool credentialsAccepted) {
    if (status >= 300 && status <= 399) return Cause::Redirected;
    if (status == 401) return Cause::AuthenticationRefused;
    if (status == 403) return credentialsAccepted ? Cause::AccessDenied : Cause::Forbidden;
    if (status == 404) return Cause::NotInformationService;
    if (status >= 500 && status <= 599) return Cause::ServerFailed;
    return Cause::None;
}

// JSON never starts with '<'; an HTML page (or any markup) does, after blanks.
bool looksLikeWebPage(std::string_view body) {
    auto first = body.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && body[first] == '<';
}

// A server URL copied whole from a browser or a script: the service's path, or ".../Query", at
// its end, which the client puts after it once more.
bool holdsServicePath(const WebAddress& address) {
    std::string path = AsciiLowerCase(address.path);
    while (path.ends_with('/')) path.pop_back();
    return path.find("/solarwinds/informationservice") != std::string::npos ||
           path.ends_with("/query");
}

// Names an answer that shows the address to be some other web server's, or to hold more than
// the server's address, in `error`, with the address where the service would be on that host.
void explainAddress(std::string_view base, std::string_view body, Error& error) {
    auto address = SplitWebAddress(base);
    if (!address) return;
    if (holdsServicePath(*address)) {
        error.cause = Cause::ServicePathInUrl;
    } else if (error.cause == Cause::None && looksLikeWebPage(body)) {
        error.cause = Cause::WebPage;
    }
    if (error.cause == Cause::ServicePathInUrl || error.cause == Cause::WebPage ||
        error.cause == Cause::Redirected) {
        error.serviceAddress = fmt::format("https://{}:{}", address->host, kServicePort);
    }
}

// An untrusted certificate where a file of trusted ones was given: its fingerprints, so that the
// hint can tell the file does not hold the server's.
void addGivenCertificates(const Transport& carrier, Error& error) {
    if (error.cause != Cause::UntrustedCertificate) return;
    std::string_view file = carrier.TrustedCertificateFile();
    if (!file.empty()) error.givenCertificates = CertificateFileFingerprints(std::string(file));
}

Attempt judge(const SolarWindsClient& client, const transport::Request& request,
              transport::Answer answer, std::string_view stage) {
    if (!answer) {
        const auto& failure = answer.error();
        std::string text =
            failure.kind == transport::Failure::Kind::UnparsableUrl
                ? fmt::format("Error forming request to SolarWinds (during {})", stage)
                : fmt::format("Cannot reach SolarWinds server (during {})", stage);
        Error error{std::move(text), failure.cause, failure.timeLimitSeconds};
        error.certificate = failure.certificate;
        addGivenCertificates(client.Carrier(), error);
        return {std::nullopt, std::move(error), failure.transient, failure.detail};
    }
    long status = answer->status;
    if (status == 200) {
        if (!looksLikeWebPage(answer->body)) {
            client.Carrier().NoteAcceptedCredentials(request.authorization);
        }
        return {std::move(answer->body), {}, false, {}};
    }
    Error error{fmt::format("SolarWinds server returned an invalid response (during {})", stage),
                causeOfStatus(status, client.Carrier().CredentialsAccepted(request.authorization))};
    error.httpStatus = status;
    explainAddress(client.Server().URL, answer->body, error);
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
    transport::Request request{
        method, std::move(url),
        BasicAuthorization(client.Server().Username, client.Server().Password), std::move(body)};
    Transport& carrier = client.Carrier();
    const std::size_t retries = carrier.RetryLimit();
    for (std::size_t attempt = 0;; ++attempt) {
        Attempt outcome = judge(client, request, carrier.Exchange(request), stage);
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

Error UnusableAnswer(const SolarWindsClient& client, std::string_view stage, std::string_view what,
                     std::string_view body) {
    logging::Debugf("SWIS request (during %s) answered 200 with %d bytes that are no %s",
                    std::string(stage), body.size(), std::string(what));
    Error error{fmt::format("SolarWinds server returned an invalid response (during {})", stage)};
    explainAddress(client.Server().URL, body, error);
    return error;
}

Result<std::string> Create(const SolarWindsClient& client, std::string_view stage,
                           std::string_view entity, std::string request) {
    auto body =
        Send(client, stage, "POST",
             ServiceUrl(client.Server().URL, fmt::format("Create/{}", entity)), std::move(request));
    if (!body) return std::unexpected(body.error());
    std::string uri = DecodeCreatedUri(*body);
    if (uri.empty()) return std::unexpected(UnusableAnswer(client, stage, "entity URI", *body));
    return uri;
}

Status Update(const SolarWindsClient& client, std::string_view stage, std::string_view uri,
              std::string_view member, std::string_view value) {
    auto answer = Send(client, stage, "POST", ServiceUrl(client.Server().URL, uri),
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

Status SolarWindsClient::DeleteResource(const std::string& uri) const {
    auto answer =
        detail::Send(*this, "resource deletion", "DELETE", detail::ServiceUrl(server_.URL, uri));
    if (!answer) return std::unexpected(answer.error());
    return {};
}

}  // namespace orvella::solarwinds
