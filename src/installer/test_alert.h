// A test alert: the request an installed action would send when an alert fires, with its alert
// variables filled in with a clearly marked test alert, sent from this machine to the Orvella
// endpoint, and Orvella's answer told by its cause. The request is the trigger action's (and, for
// a reset, the reset action's) as stored on the SolarWinds server, or the one an install would
// store from given settings.
//
// Nothing here prints: the faces turn a TestAnswer into their texts (test_alert_text.h). The API
// token travels in the request's URL and the app key in its body; neither is ever logged (the log
// gets the request's scheme, host and path).
//
// Thread-safety: the functions keep no state; a transport may be shared as its own rules allow.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "installer/action_kinds.h"
#include "installer/endpoint.h"
#include "installer/orvella_target.h"
#include "solarwinds/client.h"
#include "solarwinds/https_settings.h"
#include "solarwinds/transport.h"

namespace orvella::installer {

// What the test alert says: its alert text, and the name of this tool as its object and host.
inline constexpr std::string_view kTestAlertText = "Test alert from orvella-solarwinds-setup";
inline constexpr std::string_view kTestAlertObject = "orvella-solarwinds-setup";
inline constexpr std::string_view kTestAlertSeverity = "Information";

// One HTTP request of an action, as the action's properties hold it.
struct ActionRequest {
    std::string url;
    std::string method;       // HttpRequestMethod: "2" (or "POST") and "1" (or "GET")
    std::string contentType;  // ContentType
    std::string body;         // HttpRequestBody
};

// The requests of the two actions an install would write for `target`.
ActionRequest RequestFromSettings(const OrvellaTarget& target, bool reset);

// Reads the request of the first action titled `kind.title` (the one install keeps) from the
// server: two queries, its lookup and its properties ("test alert"'s stages are the client's own:
// "action fetch", "action property fetch"). Fails when no such action exists or it holds no
// request URL.
Result<ActionRequest> ReadInstalledRequest(const solarwinds::SolarWindsClient& server,
                                           const ActionKind& kind);

// `text` with every alert variable ("${N=Alerting;M=Severity}", "${N=SWQL;M=SELECT ...}", nested
// ones included) replaced by the test alert's value: the alert's message and name
// kTestAlertText, its severity kTestAlertSeverity, a query for a node or entity caption
// kTestAlertObject, a query for the current time `utcTime`, anything else empty. An unclosed
// "${" stays as written.
std::string FillTestAlert(std::string_view text, std::string_view utcTime);

// The current UTC time as the test alert carries it: "2026-05-01T10:20:30Z".
std::string CurrentUtcTime();

// The transport settings for a request to Orvella: those of the run (time limit; the proxy comes
// from the environment per request), with the system's trust store and host-name checks, since a
// certificate file given for the SolarWinds server says nothing about Orvella's; one request at a
// time, none sent again.
solarwinds::HttpsSettings OrvellaHttpsSettings(solarwinds::HttpsSettings run);

// Orvella's answer to one test request, by cause.
enum class TestVerdict {
    Accepted,       // 2xx
    TokenRefused,   // 401
    AppKeyRefused,  // 403
    EndpointWrong,  // 404
    ServiceFailed,  // 5xx
    OtherAnswer,    // any other status
    Unreachable,    // no answer: `failure` says why
    NotSent,        // the request could not be formed: `failure` says why
};

struct TestAnswer {
    bool reset = false;                // the reset action's request
    std::optional<Endpoint> endpoint;  // where it went: scheme, host and path, no query
    TestVerdict verdict = TestVerdict::NotSent;
    long httpStatus = 0;  // the answer's status; 0 when none came
    // With Unreachable and NotSent: the transport's cause (time limit, certificate, proxy,
    // refusal, unknown name) and, for an untrusted certificate, the one presented.
    Error failure{};

    bool Accepted() const { return verdict == TestVerdict::Accepted; }
    // Orvella (or whatever answers at the endpoint) answered, and not with acceptance.
    bool Refused() const {
        return verdict != TestVerdict::Accepted && verdict != TestVerdict::Unreachable &&
               verdict != TestVerdict::NotSent;
    }
};

// Fills `request` with the test alert and sends it once through `orvella`, logging where it goes
// (scheme, host and path) and the answer.
TestAnswer SendTestRequest(solarwinds::Transport& orvella, const ActionRequest& request, bool reset,
                           std::string_view utcTime);

// Where the requests of a test come from.
struct TestSource {
    // Read the installed actions from this server; when null, build them from `settings`.
    const solarwinds::SolarWindsClient* server = nullptr;
    OrvellaTarget settings{};
};

// The answers of one test: the trigger request's, then, when asked for and the first was
// accepted, the reset request's for the same test object.
struct TestReport {
    std::vector<TestAnswer> answers;
    bool resetSkipped = false;  // a reset was asked for but the test alert was not accepted

    bool Accepted() const;
    // 0 when every request was accepted, 3 when Orvella answered one with a refusal, 1 when one
    // could not be sent or did not reach Orvella.
    int ExitStatus() const;
};

// Runs a test: reads the requests (from the server, or from the settings), sends the test alert
// and, with `reset`, then the reset. Fails only when the installed requests cannot be read.
Result<TestReport> RunTestAlert(const TestSource& source, solarwinds::Transport& orvella,
                                bool reset);

}  // namespace orvella::installer
