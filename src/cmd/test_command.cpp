/*
 * Sends a test alert to Orvella and reports the answers. The constructor registers the options,
 * ChooseMandatoryOptions then settles from the command line whether the installed actions or the
 * given settings are tested, and Run acts on that choice, so it must come after it. Run fills a
 * TestSource with either a server connection or the settings, hands it to installer::RunTestAlert
 * with a transport for Orvella, and prints the report as JSON or as text. The exit status is taken
 * from the report, not from the printing.
 */
#include "cmd/test_command.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cli/prompt.h"
#include "cmd/outcome.h"
#include "installer/test_alert.h"
#include "logging/log.h"
#include "platform/descriptors.h"
#include "platform/fd_output.h"
#include "solarwinds/https_transport.h"

namespace orvella::cmd {
namespace {

using nlohmann::ordered_json;

// The server URL must stay first: ChooseMandatoryOptions takes the first entry alone for its
// conflict test. The names in both lists must match those the options are registered under.
constexpr std::array<std::string_view, 3> kServerOptions{"sw_server_url", "sw_username",
                                                         "sw_password"};
constexpr std::array<std::string_view, 3> kSettingOptions{"ov_api_url", "ov_app_key",
                                                          "ov_api_token"};

// Asks whether an option was changed and does not look at its value, because ov_api_url holds a
// default even when nobody typed it. A name that Lookup does not find counts as not given.
bool anyGiven(const cli::FlagSet& flags, std::span<const std::string_view> names) {
    for (std::string_view name : names) {
        const cli::Flag* flag = flags.Lookup(name);
        if (flag && flag->Changed()) return true;
    }
    return false;
}

void markNotMandatory(cli::FlagSet& flags, std::span<const std::string_view> names) {
    for (std::string_view name : names) cli::SetFlagAsNotMandatory(flags, name);
}

// These names are output for scripts, so they are kept apart from the sentences meant for people.
// NotSent leaves the switch and shares the final return.
const char* outcomeName(installer::TestVerdict verdict) {
    using installer::TestVerdict;
    switch (verdict) {
        case TestVerdict::Accepted:
            return "accepted";
        case TestVerdict::TokenRefused:
            return "token_refused";
        case TestVerdict::AppKeyRefused:
            return "app_key_refused";
        case TestVerdict::EndpointWrong:
            return "endpoint_not_found";
        case TestVerdict::ServiceFailed:
            return "service_failed";
        case TestVerdict::OtherAnswer:
            return "other_answer";
        case TestVerdict::Unreachable:
            return "unreachable";
        case TestVerdict::NotSent:
            break;
    }
    return "not_sent";
}

// Returns a JSON value and not a string so that a cause without a name of its own can be null.
ordered_json causeName(Cause cause) {
    switch (cause) {
        case Cause::TimedOut:
            return "timed_out";
        case Cause::UntrustedCertificate:
            return "untrusted_certificate";
        case Cause::ProxyRefused:
            return "proxy_refused";
        case Cause::ConnectionRefused:
            return "connection_refused";
        case Cause::HostNotFound:
            return "host_not_found";
        case Cause::PlainHttpToHttpsPort:
            return "port_speaks_https";
        case Cause::HttpsToPlainHttpPort:
            return "port_speaks_http";
        default:
            return nullptr;
    }
}

ordered_json endpointJson(const std::optional<installer::Endpoint>& endpoint) {
    if (!endpoint) return nullptr;
    return {{"scheme", endpoint->scheme}, {"host", endpoint->host}, {"path", endpoint->path}};
}

// `http_status` and `cause` exclude each other, with a status of 0 standing for no HTTP answer. An
// answer of 401 gives 401 and a null cause; a time-out gives a null status and "timed_out".
ordered_json answerJson(const installer::TestAnswer& answer, installer::TestForm form) {
    auto hint = installer::AnswerHint(answer, settings::Face::CommandLine, form);
    return {{"request", answer.reset ? "reset" : "alert"},
            {"endpoint", endpointJson(answer.endpoint)},
            {"outcome", outcomeName(answer.verdict)},
            {"http_status", answer.httpStatus != 0 ? ordered_json(answer.httpStatus) : nullptr},
            {"cause", answer.httpStatus != 0 ? nullptr : causeName(answer.failure.cause)},
            {"text", installer::AnswerSentence(answer)},
            {"hint", hint ? ordered_json(*hint) : nullptr}};
}

std::string reportJson(const installer::TestReport& report, installer::TestForm form, bool reset) {
    ordered_json requests = ordered_json::array();
    for (const auto& answer : report.answers) requests.push_back(answerJson(answer, form));
    ordered_json out{{"accepted", report.Accepted()},
                     {"source", form == installer::TestForm::Installed ? "installed" : "settings"},
                     {"requests", std::move(requests)}};
    // Present only when a reset was asked for, so that false means it was not skipped and a
    // missing key means it was not requested.
    if (reset) out["reset_skipped"] = report.resetSkipped;
    // Bytes that are not valid UTF-8 become U+FFFD; with the library's default handling, dump
    // would throw and the report would be lost.
    return out.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

// The answers on standard output; what to do about them on standard error.
void printReport(const installer::TestReport& report, installer::TestForm form) {
    // Both texts are gathered first and written in one piece each, the answers before the advice.
    // Redirecting standard output therefore captures the answers without the hints.
    std::string out;
    std::string err;
    for (const auto& answer : report.answers) {
        out += installer::AnswerSentence(answer) + "\n";
        if (auto hint = installer::AnswerHint(answer, settings::Face::CommandLine, form))
            err += *hint + "\n";
        if (auto certificate = settings::CertificateLine(answer.failure))
            err += *certificate + "\n";
    }
    if (report.resetSkipped) out += std::string(installer::kResetSkipped) + "\n";
    // An accepted test of the installed actions gets the note about the network, an unaccepted
    // test in either form gets the log file hint if there is one, and an accepted test of given
    // settings gets neither.
    if (report.Accepted() && form == installer::TestForm::Installed) {
        err +=
            "Note: the test was sent from this machine; the SolarWinds server sends alerts from "
            "its own network (status shows its own record of them).\n";
    } else if (!report.Accepted()) {
        if (auto log = settings::LogFileHint(logging::LogFilePath())) err += *log + "\n";
    }
    platform::WriteAll(platform::kStandardOutput, out);
    platform::WriteAll(platform::kStandardError, err);
}

}  // namespace

TestCommand::TestCommand(cli::Command& command) {
    AddServerFlags(command, server_, false);
    cli::FlagSet& flags = command.Flags();
    flags.StringVar(given_.APIToken, "ov_api_token", 't', "",
                    "Orvella API Token (test without -d)");
    cli::SetFlagAsNotEmpty(flags, "ov_api_token");
    flags.StringVar(given_.AppKey, "ov_app_key", 'k', "", "Orvella App Key (test without -d)");
    cli::SetFlagAsNotEmpty(flags, "ov_app_key");
    flags.StringVar(given_.OrvellaApiUrl, "ov_api_url", 'b', ORVELLA_DEFAULT_API_URL,
                    "Orvella API URL (test without -d)");
    flags.BoolVar(reset_, "reset", 0, false, "Then send the reset of the test alert");
    flags.BoolVar(printJson_, "json", 0, false, "Print the answers as JSON");
    AddProxyAndCertificateFlags(command, server_);
}

// Only the server URL conflicts with the Orvella settings. With ov_app_key and sw_username the
// settings form is chosen and the user name is not refused; with ov_app_key and sw_server_url the
// command fails. With none of the settings the installed form is chosen, and the settings stop
// being mandatory.
Status TestCommand::ChooseMandatoryOptions(cli::FlagSet& flags) {
    const bool settingsGiven = anyGiven(flags, kSettingOptions);
    if (settingsGiven && anyGiven(flags, std::span(kServerOptions).first(1))) {
        return Fail(
            "test takes either the SolarWinds server (-d) to test the installed actions, or the "
            "Orvella settings (-b, -k, -t) to test before installing, not both");
    }
    form_ = settingsGiven ? installer::TestForm::Settings : installer::TestForm::Installed;
    markNotMandatory(flags, settingsGiven ? std::span(kServerOptions) : std::span(kSettingOptions));
    return {};
}

int TestCommand::Run(installer::RunContext& run) {
    logging::Infof("Sending a test alert to Orvella...");
    solarwinds::HttpsTransport orvella(installer::OrvellaHttpsSettings(run.Https().Settings()));
    installer::TestSource source;
    // Declared outside the branch because source.server points into it and RunTestAlert uses that
    // pointer after the branch has ended. It stays empty in the settings form, which makes no
    // connection to SolarWinds.
    std::optional<solarwinds::SolarWindsClient> server;
    if (form_ == installer::TestForm::Installed) {
        server = run.Connect(server_.connection);
        source.server = &*server;
    } else {
        source.settings = given_;
    }
    auto report = installer::RunTestAlert(source, orvella, reset_);
    if (!report) {
        // Reached when no report could be made at all. A refusal by Orvella is part of a report
        // and goes on to the printing below.
        return ReportOutcome(std::unexpected(report.error()),
                             {.failure = "Error Testing Orvella Integration", .success = ""});
    }
    if (printJson_) {
        platform::WriteAll(platform::kStandardOutput, reportJson(*report, form_, reset_));
    } else {
        printReport(*report, form_);
    }
    return report->ExitStatus();
}

}  // namespace orvella::cmd
