/*
 * Obtains an action's HTTP request, either from the server's stored properties or from settings,
 * fills in its alert variables, sends it, and turns the HTTP status or the transport failure into
 * a verdict. RunTestAlert gathers every request it needs before it sends the first, then passes
 * each to SendTestRequest, which forms, sends and logs it. Both requests carry the same time, and
 * the reset goes out only after the trigger request was accepted.
 */
#include "installer/test_alert.h"

#include <chrono>
#include <utility>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "core/case_folding.h"
#include "installer/alert_actions.h"
#include "logging/log.h"

namespace orvella::installer {
namespace {

constexpr std::string_view kAlertingContext = "N=Alerting;M=";
constexpr std::string_view kSwqlContext = "N=SWQL;M=";

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           EqualIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

bool containsIgnoringCase(std::string_view text, std::string_view part) {
    return AsciiLowerCase(text).find(AsciiLowerCase(part)) != std::string::npos;
}

std::string alertingValue(std::string_view name) {
    if (EqualIgnoringAsciiCase(name, "Severity")) return std::string(kTestAlertSeverity);
    if (EqualIgnoringAsciiCase(name, "AlertMessage") || EqualIgnoringAsciiCase(name, "AlertName"))
        return std::string(kTestAlertText);
    return {};
}

// A query variable is answered by what it asks for: this tool's install asks for the node's and
// the entity's caption and for the server's clock.
std::string queryValue(std::string_view query, std::string_view utcTime) {
    // Tested before the captions, so a query that holds both GETUTCDATE and a caption name is
    // answered with the time.
    if (containsIgnoringCase(query, "GETUTCDATE")) return std::string(utcTime);
    if (containsIgnoringCase(query, "RelatedNodeCaption") ||
        containsIgnoringCase(query, "EntityCaption"))
        return std::string(kTestAlertObject);
    return {};
}

std::string variableValue(std::string_view inside, std::string_view utcTime) {
    // The context must come first in the variable: "N=Alerting;M=Severity" leaves "Severity" to
    // look up, while "M=Severity;N=Alerting" matches neither prefix and becomes empty.
    if (startsWithIgnoringCase(inside, kAlertingContext))
        return alertingValue(inside.substr(kAlertingContext.size()));
    if (startsWithIgnoringCase(inside, kSwqlContext))
        return queryValue(inside.substr(kSwqlContext.size()), utcTime);
    return {};
}

// The position of the "}" that closes the variable whose text starts at `from` (just after its
// "${"), inner variables skipped; npos when it is not closed.
std::size_t closingBrace(std::string_view text, std::size_t from) {
    // The "${" before `from` already counts as 1. In "${a${b}c}" with `from` at 2, the inner "${"
    // raises the depth to 2, the brace at 6 lowers it to 1 and the brace at 8 closes the variable.
    int depth = 1;
    for (std::size_t at = from; at < text.size(); ++at) {
        // At the last character compare sees a single character, which cannot equal "${", so no
        // bounds check is needed.
        if (text.compare(at, 2, "${") == 0) {
            ++depth;
            ++at;
        } else if (text[at] == '}' && --depth == 0) {
            return at;
        }
    }
    return std::string_view::npos;
}

// The first row whose name matches wins, whatever its case. A missing property reads as empty: the
// caller fails on that for the URL, and formRequest refuses it for the method but takes
// "text/plain" for the content type.
std::string propertyValue(const std::vector<solarwinds::ActionPropertyRow>& rows,
                          std::string_view name) {
    for (const auto& row : rows) {
        if (EqualIgnoringAsciiCase(row.PropertyName, name)) return row.PropertyValue;
    }
    return {};
}

// The stored method as one an HTTP request names; nothing for a value the server would not send.
std::optional<std::string_view> httpMethod(std::string_view stored) {
    if (stored == "2" || EqualIgnoringAsciiCase(stored, "POST")) return "POST";
    if (stored == "1" || EqualIgnoringAsciiCase(stored, "GET")) return "GET";
    return std::nullopt;
}

// A content type goes into a header line as it is: it must not end that line or start another.
bool headerSafe(std::string_view value) {
    // Unsigned, because where char is signed a byte of 0x80 or above would be negative and fail
    // the test for values below 0x20.
    for (unsigned char c : value) {
        if (c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

std::string where(const std::optional<Endpoint>& endpoint) {
    if (!endpoint) return "an address without scheme or host";
    return endpoint->scheme + "://" + endpoint->host + endpoint->path;
}

// A status with no verdict of its own, such as 302 or 429, becomes OtherAnswer, which still counts
// as a refusal.
TestVerdict verdictOfStatus(long status) {
    if (status >= 200 && status <= 299) return TestVerdict::Accepted;
    if (status == 401) return TestVerdict::TokenRefused;
    if (status == 403) return TestVerdict::AppKeyRefused;
    if (status == 404) return TestVerdict::EndpointWrong;
    if (status >= 500 && status <= 599) return TestVerdict::ServiceFailed;
    return TestVerdict::OtherAnswer;
}

Error notSent(std::string text) {
    return Error{std::move(text)};
}

// The request to send, or why it cannot be.
Result<solarwinds::transport::Request> formRequest(const ActionRequest& request,
                                                   std::string_view utcTime) {
    // Method and content type are checked before anything is filled in, so a request that cannot
    // be sent ends here with its reason and never reaches the transport.
    auto method = httpMethod(request.method);
    if (!method)
        return std::unexpected(notSent("the action's HttpRequestMethod is neither POST nor GET"));
    std::string contentType = request.contentType.empty() ? "text/plain" : request.contentType;
    if (!headerSafe(contentType))
        return std::unexpected(notSent("the action's ContentType holds control characters"));
    solarwinds::transport::Request formed{*method, FillTestAlert(request.url, utcTime), {}, {}};
    formed.contentType = std::move(contentType);
    // A GET carries no body, as the server sends it.
    if (*method == "POST") formed.body = FillTestAlert(request.body, utcTime);
    return formed;
}

void logAnswer(const TestAnswer& answer, std::string_view what) {
    if (answer.Accepted()) {
        logging::Infof("Orvella accepted the %s (HTTP status %d)", what, answer.httpStatus);
    } else if (answer.httpStatus != 0) {
        // A status other than 0 means that an HTTP answer came. With 0 there is only the failure
        // text to log, which covers both NotSent and Unreachable.
        logging::Errorf("Orvella did not accept the %s (HTTP status %d)", what, answer.httpStatus);
    } else {
        logging::Errorf("The %s was not delivered: %s", what, answer.failure.text);
    }
}

}  // namespace

// Picks the request's four properties out of the list an install would write; one that is not in
// the list stays empty.
ActionRequest RequestFromSettings(const OrvellaTarget& target, bool reset) {
    ActionRequest request;
    for (const auto& property : ActionProperties(target, reset)) {
        if (property.name == "HttpRequestUrl") request.url = property.value;
        if (property.name == "HttpRequestMethod") request.method = property.value;
        if (property.name == "ContentType") request.contentType = property.value;
        if (property.name == "HttpRequestBody") request.body = property.value;
    }
    return request;
}

Result<ActionRequest> ReadInstalledRequest(const solarwinds::SolarWindsClient& server,
                                           const ActionKind& kind) {
    auto actions = server.GetActionsByTitle(std::string(kind.title));
    if (!actions) return std::unexpected(actions.error());
    std::optional<std::int64_t> first;
    for (const auto& action : actions->Results) {
        auto id = solarwinds::ParseActionID(action.URI);
        // Keeps the lowest ID, whatever order the rows come in: of 42, 17 and 30 it is 17. Rows
        // whose URI yields no ID are passed over, and if none yields one the action is reported as
        // not installed.
        if (id && (!first || *id < *first)) first = id;
    }
    if (!first)
        return Fail(fmt::format("{} is not installed on the SolarWinds server", kind.title));
    auto properties = server.GetActionProperties(*first);
    if (!properties) return std::unexpected(properties.error());
    ActionRequest request{propertyValue(properties->Results, "HttpRequestUrl"),
                          propertyValue(properties->Results, "HttpRequestMethod"),
                          propertyValue(properties->Results, "ContentType"),
                          propertyValue(properties->Results, "HttpRequestBody")};
    // Without a URL there is nowhere to send the request, so reading fails here; an empty method
    // or content type is left for formRequest to judge.
    if (request.url.empty())
        return Fail(fmt::format("{} holds no request URL on the SolarWinds server", kind.title));
    return request;
}

// Copies the text between variables and replaces each outermost variable as a whole, so a nested
// one is not filled on its own but only affects how the outer one is matched. Inserted values are
// not scanned again.
std::string FillTestAlert(std::string_view text, std::string_view utcTime) {
    std::string filled;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t start = text.find("${", at);
        // When no "${" is left, npos is handed on as the end, so the one check below covers both
        // an absent and an unclosed variable.
        std::size_t end = start == std::string_view::npos ? start : closingBrace(text, start + 2);
        if (end == std::string_view::npos) {
            filled += text.substr(at);
            break;
        }
        filled += text.substr(at, start - at);
        // In "a${b}c" start is 1 and end is 4, so the inside is the 4 - 1 - 2 = 1 character from
        // position 3, "b", and the scan goes on at 5.
        filled += variableValue(text.substr(start + 2, end - start - 2), utcTime);
        at = end + 1;
    }
    return filled;
}

std::string CurrentUtcTime() {
    // Cut to whole seconds, since %S can otherwise print the clock's fraction as well.
    auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    return fmt::format("{:%Y-%m-%dT%H:%M:%SZ}", now);
}

// Works on a copy, so the caller's settings for the SolarWinds server keep their certificate and
// limits.
solarwinds::HttpsSettings OrvellaHttpsSettings(solarwinds::HttpsSettings run) {
    run.trustedCertificateFile.clear();
    run.trustedCertificatePem.clear();
    run.parallelRequestLimit = 1;
    run.retryLimit = 0;
    return run;
}

TestAnswer SendTestRequest(solarwinds::Transport& orvella, const ActionRequest& request, bool reset,
                           std::string_view utcTime) {
    const std::string_view what = reset ? "test alert's reset" : "test alert";
    // The verdict starts as NotSent and the status as 0, so the early return below has only the
    // failure to set. The endpoint is taken from the URL as stored, before its variables are
    // filled.
    TestAnswer answer{.reset = reset, .endpoint = EndpointOf(request.url)};
    auto formed = formRequest(request, utcTime);
    if (!formed) {
        answer.failure = formed.error();
        logAnswer(answer, what);
        return answer;
    }
    logging::Infof("Sending the %s from this machine to %s", what, where(answer.endpoint));
    auto sent = orvella.Exchange(*formed);
    if (!sent) {
        const auto& failure = sent.error();
        // A URL that cannot be parsed means that nothing left this machine, hence NotSent; any
        // other transport failure counts as Unreachable.
        answer.verdict = failure.kind == solarwinds::transport::Failure::Kind::UnparsableUrl
                             ? TestVerdict::NotSent
                             : TestVerdict::Unreachable;
        answer.failure = Error{answer.verdict == TestVerdict::NotSent
                                   ? "the action's request URL is not one that can be sent"
                                   : "no answer from Orvella",
                               failure.cause, failure.timeLimitSeconds};
        answer.failure.certificate = failure.certificate;
        logging::Debugf("The %s failed: %s", what, failure.detail);
    } else {
        answer.httpStatus = sent->status;
        answer.verdict = verdictOfStatus(sent->status);
    }
    logAnswer(answer, what);
    return answer;
}

bool TestReport::Accepted() const {
    // A report without answers is no success, and a skipped reset means that the test did not do
    // all that was asked.
    if (answers.empty() || resetSkipped) return false;
    for (const auto& answer : answers) {
        if (!answer.Accepted()) return false;
    }
    return true;
}

int TestReport::ExitStatus() const {
    // The first answer that was not accepted decides: a 403 gives 3, a time-out gives 1. A skipped
    // reset needs no check of its own, because the trigger's answer was then not accepted and
    // already gives a status other than 0.
    for (const auto& answer : answers) {
        if (answer.Refused()) return 3;
        if (!answer.Accepted()) return 1;
    }
    return answers.empty() ? 1 : 0;
}

Result<TestReport> RunTestAlert(const TestSource& source, solarwinds::Transport& orvella,
                                bool reset) {
    auto requestOf = [&source](const ActionKind& kind) -> Result<ActionRequest> {
        if (source.server) return ReadInstalledRequest(*source.server, kind);
        return RequestFromSettings(source.settings, kind.reset);
    };
    auto trigger = requestOf(kTriggerAction);
    if (!trigger) return std::unexpected(trigger.error());
    std::optional<ActionRequest> resetRequest;
    // Read before anything is sent, so that a missing reset action fails the run instead of
    // leaving a test alert behind with no reset to follow it.
    if (reset) {
        auto read = requestOf(kResetAction);
        if (!read) return std::unexpected(read.error());
        resetRequest = std::move(*read);
    }
    // Taken once, so that whatever the two requests build from the clock agrees between them.
    const std::string utcTime = CurrentUtcTime();
    TestReport report;
    report.answers.push_back(SendTestRequest(orvella, *trigger, false, utcTime));
    if (!resetRequest) return report;
    if (!report.answers.front().Accepted()) {
        report.resetSkipped = true;
        logging::Infof("The test alert's reset is not sent, since the test alert was not accepted");
        return report;
    }
    report.answers.push_back(SendTestRequest(orvella, *resetRequest, true, utcTime));
    return report;
}

}  // namespace orvella::installer
