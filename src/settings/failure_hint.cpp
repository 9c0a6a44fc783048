/*
 * Turns the cause recorded in an Error into one sentence of advice, worded for the face that shows
 * it. HintFor asks three helpers in turn, each a switch over its own group of causes that returns
 * nothing for the others; no cause stands in two groups, so their order does not change the
 * result. The window gets the label of its form field and shorter texts, the command line the
 * names of options and variables. CertificateLine and LogFileHint build separate lines that the
 * caller shows beside the hint.
 */
#include "settings/failure_hint.h"

#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "settings/setting_checks.h"
#include "settings/setting_table.h"

namespace orvella::settings {
namespace {

// How a face refers to the server address a person gave.
std::string serverAddress(Face face) {
    // The label comes from the setting table, so the hint names the field as the table does. The
    // entry must exist there: the result is dereferenced without a test.
    if (face == Face::Window) return fmt::format("'{}'", FindSetting("sw_server_url")->label);
    return "the server URL (--sw_server_url)";
}

// The beginning of a fingerprint, enough to tell two apart at a glance: its first eight bytes.
std::string fingerprintStart(std::string_view sha256) {
    // Each byte counts as two digits and a separator, less the separator after the last: 8 * 3 - 1
    // = 23 characters. A longer text is cut there and gets "...".
    constexpr std::size_t kShown = 8 * 3 - 1;
    if (sha256.size() <= kShown) return std::string(sha256);
    return std::string(sha256.substr(0, kShown)) + "...";
}

// The certificate file given holds other certificates than the one the server presented: passing
// a file is not the advice then, but which file.
std::optional<std::string> notInGivenFile(const Error& error) {
    // Without both sides there is nothing to compare, and the caller goes on to its general
    // advice.
    if (!error.certificate || error.givenCertificates.empty()) return std::nullopt;
    const std::string& presented = error.certificate->sha256;
    for (const std::string& given : error.givenCertificates) {
        // The comparison is of plain text, so both fingerprints must be written in the same form,
        // letter case and separators included. It uses them whole; only the message shortens them.
        if (given == presented) return std::nullopt;  // it does: something else failed
    }
    std::vector<std::string> starts;
    for (const std::string& given : error.givenCertificates) {
        starts.push_back(fingerprintStart(given));
    }
    return fmt::format(
        "Hint: the certificate file given (--sw_ca_cert or ORVELLA_SW_CA_CERT) does not hold the "
        "SolarWinds server's certificate: the server's is SHA-256 {}, the file holds SHA-256 {}; "
        "export the server's certificate to a PEM file and give that one.",
        fingerprintStart(presented), fmt::join(starts, ", "));
}

// The window can trust only a certificate it has seen, and shows it in a panel of its own; the
// command line takes a file, and prints the certificate on the line after the hint.
std::string untrusted(const Error& error, Face face) {
    std::string hint = "Hint: the SolarWinds server's certificate is not trusted on this machine";
    if (face == Face::CommandLine) {
        // This replaces the whole hint: someone who already passed a file would gain nothing from
        // being told to pass one.
        if (auto wrongFile = notInGivenFile(error)) return *wrongFile;
    }
    if (face == Face::Window) {
        // With no certificate recorded there is no fingerprint to compare, so the hint stops at
        // the bare fact.
        if (!error.certificate) return hint + ".";
        // Short: the footer it shows in has room for two lines beside the buttons.
        return "Hint: this machine does not trust the server's certificate; compare its "
               "fingerprint with the server's.";
    }
    // "Below" refers to the line from CertificateLine, which exists under the same condition, a
    // certificate in the error. A caller that shows this hint must print that line after it.
    std::string compare =
        error.certificate
            ? " compare its fingerprint below with the one the server shows, then export it"
            : " export the certificate";
    return hint + ";" + compare +
           " to a PEM file and pass it with --sw_ca_cert (or ORVELLA_SW_CA_CERT).";
}

std::string timedOut(const Error& error, Face face) {
    // Only 1 takes the singular: 1 gives "1 second", 30 gives "30 seconds".
    std::string limit =
        fmt::format("{} second{}", error.timeLimitSeconds, error.timeLimitSeconds == 1 ? "" : "s");
    // The window's text leaves out the environment variable that the command line's names.
    if (face == Face::Window) {
        return fmt::format("Hint: the SolarWinds server did not answer within {}.", limit);
    }
    return fmt::format(
        "Hint: the SolarWinds server did not answer within {} (ORVELLA_SW_TIMEOUT sets the "
        "limit).",
        limit);
}

// Where the service would be, for a hint that tells the address is another web server's.
std::string serviceAddress(const Error& error) {
    // An address recorded in the error is preferred, since it can fit the person's own server; the
    // fixed example only shows the form.
    return error.serviceAddress.empty() ? std::string(kServerUrlExample) : error.serviceAddress;
}

// The address reached a web server, or holds more than the server's address.
std::optional<std::string> addressHint(const Error& error, Face face) {
    // The causes of this group share one remedy, another address, so each text ends with the one
    // to use.
    switch (error.cause) {
        case Cause::WebPage:
            return fmt::format(
                "Hint: this address answers as a web page, not as the SolarWinds Information "
                "Service; use {} in {}.",
                serviceAddress(error), serverAddress(face));
        case Cause::Redirected:
            return fmt::format(
                "Hint: this address answers with a redirect, as a web site does, not as the "
                "SolarWinds Information Service; use {} in {}.",
                serviceAddress(error), serverAddress(face));
        case Cause::ServicePathInUrl:
            // This sentence names the setting before the address, so the arguments stand the other
            // way round than in the two cases above.
            return fmt::format(
                "Hint: {} holds the service's own path (.../Query); give the server's address "
                "alone, such as {}.",
                serverAddress(face), serviceAddress(error));
        default:
            return std::nullopt;
    }
}

// Causes where the server did answer, but with a refusal or an error status.
std::optional<std::string> answerHint(const Error& error, Face face) {
    switch (error.cause) {
        case Cause::AuthenticationRefused:
            return "Hint: the SolarWinds server refused the user name or password.";
        case Cause::AccessDenied:
            return "Hint: the SolarWinds server accepted the user but refused the request: the "
                   "user lacks the right to manage alerts.";
        case Cause::Forbidden:
            // Unlike the two causes above, this one does not tell a failed login from a missing
            // right, so the text offers both.
            return "Hint: the SolarWinds server refused the request (403 Forbidden): the user "
                   "name or password may be wrong, or the user may lack the right to manage "
                   "alerts.";
        case Cause::NotInformationService:
            // The fixed example is used here, not the address from the error.
            return fmt::format(
                "Hint: {} is not the address of the SolarWinds Information Service (the server "
                "answered 404 Not Found); it has the form {}.",
                serverAddress(face), kServerUrlExample);
        case Cause::ServerFailed:
            return fmt::format(
                "Hint: the SolarWinds server failed on the request (HTTP status {}); its own logs "
                "say why.",
                error.httpStatus);
        default:
            return std::nullopt;
    }
}

// The last group asked: a cause that falls to the default here gets no hint at all, and HintFor
// returns nothing.
std::optional<std::string> connectionHint(const Error& error, Face face) {
    switch (error.cause) {
        case Cause::UntrustedCertificate:
            return untrusted(error, face);
        case Cause::PlainHttpToHttpsPort:
            // The advice is to change the scheme only, since the port itself was right; the
            // opposite case below questions the port instead.
            return fmt::format("Hint: the server at that port speaks HTTPS; use https:// in {}.",
                               serverAddress(face));
        case Cause::HttpsToPlainHttpPort:
            return fmt::format(
                "Hint: the server at that port speaks plain HTTP, not HTTPS; check the port in "
                "{} (the SolarWinds Information Service listens on 17774).",
                serverAddress(face));
        case Cause::ConnectionRefused:
            return fmt::format(
                "Hint: nothing answers at that host and port; the SolarWinds Information Service "
                "listens on port 17774, for example {}.",
                kServerUrlExample);
        case Cause::HostNotFound:
            return "Hint: the server name in the URL does not resolve; check its spelling and "
                   "this machine's DNS settings.";
        case Cause::ProxyRefused:
            return "Hint: the proxy refused the connection to the SolarWinds server; check "
                   "HTTPS_PROXY, HTTP_PROXY and NO_PROXY.";
        case Cause::TimedOut:
            return timedOut(error, face);
        default:
            return std::nullopt;
    }
}

}  // namespace

std::optional<std::string> HintFor(const Error& error, Face face) {
    // An empty optional means "not my cause" and passes the error on to the next helper.
    if (auto hint = answerHint(error, face)) return hint;
    if (auto hint = addressHint(error, face)) return hint;
    return connectionHint(error, face);
}

std::optional<std::string> CertificateLine(const Error& error) {
    // Both tests are needed: the cause can be set without a certificate, and a certificate
    // recorded with another cause is not what failed.
    if (error.cause != Cause::UntrustedCertificate || !error.certificate) return std::nullopt;
    // The fingerprint is given whole here, as comparing it with the server's needs every byte.
    return fmt::format("Server certificate: SHA-256 {}, subject {}", error.certificate->sha256,
                       error.certificate->subject);
}

std::optional<std::string> LogFileHint(std::string_view logFile) {
    // An empty name stands for no log file, and a sentence pointing to nothing is left out.
    if (logFile.empty()) return std::nullopt;
    return fmt::format("Details are in the log file {}", logFile);
}

}  // namespace orvella::settings
