/*
 * Turns a TestAnswer into text for the user: a sentence on what happened and, where there is
 * something to add, a hint on what to do. The verdict picks the sentence, and for an unreachable
 * endpoint the transport's cause supplies the reason. Hints take two paths, by transport cause
 * when no answer came and by verdict otherwise, with the advice fitted to the face and to where
 * the request came from.
 */
#include "installer/test_alert_text.h"

#include <fmt/format.h>

namespace orvella::installer {
namespace {

std::string_view requestName(const TestAnswer& answer) {
    return answer.reset ? "the test alert's reset" : "the test alert";
}

// Used where a request's name opens the sentence: "the test alert" becomes "The test alert". Only
// ASCII letters change, whatever the locale, and empty text comes back empty.
std::string capitalised(std::string_view text) {
    std::string copy(text);
    if (!copy.empty() && copy[0] >= 'a' && copy[0] <= 'z')
        copy[0] = static_cast<char>(copy[0] - 'a' + 'A');
    return copy;
}

std::string seconds(std::int64_t count) {
    // A count of 1 gives "1 second"; 0 and 30 both take the plural.
    return fmt::format("{} second{}", count, count == 1 ? "" : "s");
}

// Completes "... did not reach Orvella: ", so each reason starts in lower case and carries no full
// stop.
std::string unreachableReason(const Error& failure) {
    switch (failure.cause) {
        case Cause::TimedOut:
            return "no answer within " + seconds(failure.timeLimitSeconds);
        case Cause::UntrustedCertificate:
            return "its certificate is not trusted on this machine";
        case Cause::ProxyRefused:
            return "the proxy refused the connection";
        case Cause::ConnectionRefused:
            return "the connection was refused";
        case Cause::HostNotFound:
            return "the host name does not resolve";
        case Cause::PlainHttpToHttpsPort:
            return "the endpoint's port speaks HTTPS";
        case Cause::HttpsToPlainHttpPort:
            return "the endpoint's port speaks plain HTTP";
        default:
            return "the connection failed";
    }
}

// What to do about a wrong setting: on the command line, which option puts it right.
std::string settingFix(std::string_view check, std::string_view option, settings::Face face,
                       TestForm form) {
    // The window has no options to name, so the check alone makes the advice and `form` plays no
    // part.
    if (face == settings::Face::Window) return std::string(check) + ".";
    // The wrong value sits in the installed action, so giving it to the test again would not help.
    // For "-t" this ends in "then run install --replace with the right one (-t)."
    if (form == TestForm::Installed)
        return fmt::format("{}, then run install --replace with the right one ({}).", check,
                           option);
    return fmt::format("{} and give it with {}.", check, option);
}

std::optional<std::string> answerHint(const TestAnswer& answer, settings::Face face,
                                      TestForm form) {
    // The advice from settingFix follows a semicolon and brings its own full stop, so the texts
    // passed to it start in lower case and have none.
    switch (answer.verdict) {
        case TestVerdict::TokenRefused:
            return "Hint: Orvella did not accept the API token; " +
                   settingFix("check the integration's token in Orvella", "-t", face, form);
        case TestVerdict::AppKeyRefused:
            return "Hint: Orvella took the API token but not the app key; " +
                   settingFix("check the integration's app key in Orvella", "-k", face, form);
        case TestVerdict::EndpointWrong:
            return "Hint: nothing at that address takes alerts; " +
                   settingFix("check the Orvella API URL", "-b", face, form);
        case TestVerdict::ServiceFailed:
            return fmt::format(
                "Hint: Orvella failed on the request (HTTP status {}); send the test again later.",
                answer.httpStatus);
        case TestVerdict::OtherAnswer:
            // 429 has no verdict of its own and arrives as OtherAnswer; it is told apart here
            // because the advice is to wait, not to check the URL.
            if (answer.httpStatus == 429)
                return "Hint: Orvella is limiting the requests it takes (HTTP status 429); send "
                       "the test again later.";
            return "Hint: that answer is neither acceptance nor a refusal of the token or app "
                   "key; check the Orvella API URL.";
        // Acceptance needs no hint, and for NotSent the sentence already gives the reason.
        default:
            return std::nullopt;
    }
}

std::optional<std::string> transportHint(const Error& failure, settings::Face face) {
    switch (failure.cause) {
        case Cause::TimedOut:
            // The limit comes from the failure itself, so with 30 it reads "within 30 seconds".
            // The variable that sets it is named on the command line only.
            return fmt::format(
                "Hint: Orvella did not answer within {}; check this machine's route "
                "to the endpoint{}.",
                seconds(failure.timeLimitSeconds),
                face == settings::Face::CommandLine ? " (ORVELLA_SW_TIMEOUT sets the limit)" : "");
        case Cause::UntrustedCertificate:
            return "Hint: this machine does not trust the endpoint's certificate; it must verify "
                   "against the system's trusted certificates.";
        case Cause::ProxyRefused:
            return "Hint: the proxy refused the connection to Orvella; check HTTPS_PROXY, "
                   "HTTP_PROXY and NO_PROXY.";
        case Cause::ConnectionRefused:
            return "Hint: nothing answers at the endpoint's host and port; check the Orvella API "
                   "URL.";
        case Cause::HostNotFound:
            return "Hint: the endpoint's host name does not resolve on this machine; check the "
                   "Orvella API URL and this machine's DNS settings.";
        case Cause::PlainHttpToHttpsPort:
            return "Hint: the endpoint's port speaks HTTPS; use https:// in the Orvella API URL.";
        case Cause::HttpsToPlainHttpPort:
            return "Hint: the endpoint's port speaks plain HTTP, not HTTPS; check the scheme and "
                   "port of the Orvella API URL.";
        // A cause without advice of its own gets no hint; the sentence still says that the
        // connection failed.
        default:
            return std::nullopt;
    }
}

}  // namespace

std::string AnswerSentence(const TestAnswer& answer) {
    const std::string_view what = requestName(answer);
    switch (answer.verdict) {
        case TestVerdict::Accepted:
            return fmt::format("Orvella accepted {} (HTTP {})", what, answer.httpStatus);
        case TestVerdict::TokenRefused:
            // The status is written into the text because verdictOfStatus gives this verdict for
            // 401 alone; the same holds for 403 and 404 below. Verdicts that cover several
            // statuses print the one received.
            return fmt::format("Orvella refused {}: API token not accepted (HTTP 401)", what);
        case TestVerdict::AppKeyRefused:
            return fmt::format("Orvella refused {}: app key not accepted (HTTP 403)", what);
        case TestVerdict::EndpointWrong:
            return fmt::format("Orvella refused {}: no such endpoint (HTTP 404)", what);
        case TestVerdict::ServiceFailed:
            return fmt::format("Orvella failed on {} (HTTP {})", what, answer.httpStatus);
        case TestVerdict::OtherAnswer:
            return fmt::format("Orvella did not accept {} (HTTP {})", what, answer.httpStatus);
        case TestVerdict::Unreachable:
            return fmt::format("{} did not reach Orvella: {}", capitalised(what),
                               unreachableReason(answer.failure));
        // Leaves the switch for the return below, so the function returns a sentence on every
        // path.
        case TestVerdict::NotSent:
            break;
    }
    return fmt::format("{} could not be sent: {}", capitalised(what), answer.failure.text);
}

std::optional<std::string> AnswerHint(const TestAnswer& answer, settings::Face face,
                                      TestForm form) {
    // Unreachable must be taken out first: answerHint has no case for it and would return nothing,
    // losing the advice that depends on the transport's cause.
    if (answer.verdict == TestVerdict::Unreachable) return transportHint(answer.failure, face);
    return answerHint(answer, face, form);
}

}  // namespace orvella::installer
