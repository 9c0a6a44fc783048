// `test` run by the real program against the stand-in SWIS server and the stand-in Orvella
// endpoint, which takes only the token and app key it was started with: what reaches the endpoint,
// how each answer is told and ends the run, and that no secret shows.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_under_test.h"
#include "support/files.h"
#include "support/pty_process.h"
#include "support/swis_server_process.h"

namespace orvella {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::OrvellaEndpointProcess;
using testing::PtyOptions;
using testing::PtyProcess;
using testing::SwisServerProcess;

// The endpoint is started with the right pair only, so any use of the wrong token or app key is
// refused by its own check. All four are listed in expectNoSecrets; a further secret used in a
// test has to be added there to be searched for.
const std::string kRightToken = "token-right-0123456789";
const std::string kRightAppKey = "app-key-right-abcdefgh";
const std::string kWrongToken = "token-wrong-9876543210";
const std::string kWrongAppKey = "app-key-wrong-hgfedcba";

// Each test gets its own server, endpoint and program copy, so nothing installed, received or
// logged carries over. A test usually runs install(), then the program again with withServer() and
// environment(), and compares what the process printed with what the two servers recorded.
class TestCommand : public ::testing::Test {
  protected:
    // The server starts with two alerts because LostDelivery fires numbers 1 and 2. The body runs
    // after the members are built, so the folder exists by the time the program is copied into it.
    TestCommand()
        : server_({.alerts = 2, .extraArgs = {}}),
          endpoint_({"--token", kRightToken, "--app-key", kRightAppKey}) {
        // The program writes its log beside itself, in a folder of this test's own.
        fs::copy_file(kProgram, program_);
    }

    // Proxy variables and the program's own settings from the caller's shell are removed, since
    // either could reroute a request or supply a token the test did not give. ORVELLA_SW_TIMEOUT
    // is removed here and set again through `extra` by some tests, which rely on `env` winning
    // over `unsetEnv`.
    PtyOptions environment(std::vector<std::string> extra = {}) const {
        PtyOptions options;
        options.unsetEnv = {
            "HTTP_PROXY",        "HTTPS_PROXY", "http_proxy",         "https_proxy",
            "NO_PROXY",          "no_proxy",    "ORVELLA_SW_TIMEOUT", "ORVELLA_OV_API_TOKEN",
            "ORVELLA_OV_APP_KEY"};
        options.env = {"ORVELLA_SW_CA_CERT=" + server_.caCertFile()};
        options.env.insert(options.env.end(), extra.begin(), extra.end());
        // Results are compared as the whole of standard output, while notes and hints are looked
        // for on standard error, so the two must not be mixed.
        options.separateStderr = true;
        options.watchdog = kLimit;
        return options;
    }
    // Appends to its own copy of the arguments, so the subcommand stays first. Passing -d is what
    // makes `test` use the installed action; a test of given settings must not use this helper.
    std::vector<std::string> withServer(std::vector<std::string> args) const {
        args.insert(args.end(), {"-d", server_.baseUrl(), "-u", server_.adminUser(), "-p",
                                 server_.adminPassword()});
        return args;
    }
    // The install must exit 0 even with a wrong token or app key, because the refusal is meant to
    // show only later. A failed ASSERT_ leaves this helper alone, not the calling test.
    void install(const std::string& token, const std::string& appKey,
                 const std::string& apiUrl) const {
        PtyProcess p(program_.string(),
                     withServer({"install", "-t", token, "-k", appKey, "-b", apiUrl}),
                     environment());
        ASSERT_TRUE(p.Wait(kLimit).Exited(0)) << p.Output() << p.Stderr();
        // Each test counts what the endpoint received from here on, so whatever came before is
        // dropped.
        endpoint_.clearReceived();
    }
    // Read afresh on each call, and it holds what the earlier runs of the same test wrote too, the
    // install included.
    std::string log() const {
        return testing::ReadFile(program_.parent_path() / "orvella-solarwinds-setup.log");
    }

    // Neither secret of either pair shows anywhere a person or a file could see it.
    void expectNoSecrets(const PtyProcess& p) const {
        // Output and errors are those of `p` alone, but the log also covers the install before it,
        // which was handed the secrets as options.
        for (const std::string& secret : {kRightToken, kRightAppKey, kWrongToken, kWrongAppKey}) {
            EXPECT_EQ(p.Output().find(secret), std::string::npos) << p.Output();
            EXPECT_EQ(p.Stderr().find(secret), std::string::npos) << p.Stderr();
            EXPECT_EQ(log().find(secret), std::string::npos) << log();
        }
    }

    // Members are built in this order: `program_` takes its path from `folder_` and must stay
    // below it.
    SwisServerProcess server_;
    OrvellaEndpointProcess endpoint_;
    testing::TempFolder folder_;
    fs::path program_ = folder_.path() / "orvella-solarwinds-setup";
};

// The endpoint reports the body as a string inside its JSON record, so it is parsed a second time.
// A body that is not JSON throws and fails the test.
json bodyOf(const json& received) {
    return json::parse(received["body"].get<std::string>());
}

// What the endpoint got is the installed action's request with the test alert in its variables.
TEST_F(TestCommand, SendsTheInstalledTriggerRequestWithTheTestAlertFromThisMachine) {
    // The slash at the end is deliberate: the path expected below is /oim/solarwinds/alerts, with
    // no doubled slash.
    install(kRightToken, kRightAppKey, endpoint_.baseUrl() + "/oim/");
    // Drops the install's own requests, so that the count of two at the end covers the `test` run
    // alone.
    server_.clearRequests();
    PtyProcess p(program_.string(), withServer({"test", "--verbose"}), environment());
    EXPECT_TRUE(p.Wait(kLimit).Exited(0)) << p.Output() << p.Stderr();
    EXPECT_EQ(p.Output(), "Orvella accepted the test alert (HTTP 202)\n");
    EXPECT_NE(p.Stderr().find("Note: the test was sent from this machine"), std::string::npos)
        << p.Stderr();

    json received = endpoint_.received();
    // Fatal, because the checks below index the first element.
    ASSERT_EQ(received.size(), 1u) << received.dump();
    EXPECT_EQ(received[0]["method"], "POST");
    EXPECT_EQ(received[0]["path"], "/oim/solarwinds/alerts");
    // The token travels as a query value and in no Authorization header, which is why the log must
    // leave the query out.
    EXPECT_EQ(received[0]["query"]["access_token"], kRightToken);
    EXPECT_EQ(received[0]["headers"]["content-type"], "application/json");
    EXPECT_FALSE(received[0]["headers"].contains("authorization"));
    json body = bodyOf(received[0]);
    EXPECT_EQ(body["app_key"], kRightAppKey);
    EXPECT_EQ(body["alert"], "Test alert from orvella-solarwinds-setup");
    EXPECT_EQ(body["status"], "Information");
    EXPECT_EQ(body["host"], "orvella-solarwinds-setup");
    EXPECT_EQ(body["object"], "orvella-solarwinds-setup");
    // regex_match has to cover the whole string: 2024-05-06T07:08:09Z passes, while fractions of a
    // second or an offset such as +02:00 do not.
    EXPECT_TRUE(std::regex_match(body["timestamp"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
        << body["timestamp"];
    for (const char* empty : {"object_type", "description", "solarwinds_url", "acknowledged",
                              "acknowledged_by", "solarwinds_object_id"}) {
        // The field must be present as an empty string. Indexing a key the body lacks gives null,
        // which is not equal to "", so a dropped field fails as well.
        EXPECT_EQ(body[empty], "") << empty;
    }
    // The alert leaves the key out rather than sending false; the reset request is the one that
    // carries true.
    EXPECT_FALSE(body.contains("reset"));

    // From the server it only read: the trigger action's lookup and properties.
    json requests = server_.requests();
    EXPECT_EQ(requests.size(), 2u) << requests.dump();
    for (const auto& request : requests) EXPECT_EQ(request["method"], "GET");
    // The log holds where the request went, without its query.
    EXPECT_NE(log().find("Sending the test alert from this machine to " + endpoint_.baseUrl() +
                         "/oim/solarwinds/alerts"),
              std::string::npos)
        << log();
    expectNoSecrets(p);
}

// One run sends two requests, and the endpoint's list keeps their order: the alert first, then the
// reset.
TEST_F(TestCommand, ResetFollowsForTheSameTestObject) {
    install(kRightToken, kRightAppKey, endpoint_.baseUrl());
    PtyProcess p(program_.string(), withServer({"test", "--reset"}), environment());
    EXPECT_TRUE(p.Wait(kLimit).Exited(0)) << p.Output() << p.Stderr();
    EXPECT_EQ(p.Output(),
              "Orvella accepted the test alert (HTTP 202)\n"
              "Orvella accepted the test alert's reset (HTTP 202)\n");
    json received = endpoint_.received();
    ASSERT_EQ(received.size(), 2u) << received.dump();
    json alert = bodyOf(received[0]);
    json reset = bodyOf(received[1]);
    EXPECT_EQ(reset["reset"], true);
    // The reset repeats the alert's identifying fields and its timestamp. The status is not
    // compared.
    for (const char* same : {"alert", "host", "object", "solarwinds_object_id", "timestamp"})
        EXPECT_EQ(reset[same], alert[same]) << same;
}

// Each way the endpoint can answer or fail to, through installed actions: the sentence on standard
// output, the hint on standard error, the exit status, and no secret anywhere.
struct AnswerCase {
    // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits
    // and underscores, as GoogleTest requires.
    const char* name;
    std::string token;
    std::string appKey;
    std::optional<int> fixedStatus;  // the endpoint's fixed answer; none for its usual one
    // A field of its own because an empty fixedStatus already means the usual answer, whereas
    // fixAnswer(std::nullopt) makes the endpoint give none.
    bool noAnswer;
    const char* sentence;
    const char* hint;
    // 3 when the endpoint answered but did not accept the alert, 1 when no answer came.
    int exitStatus;
};

// WithParamInterface adds the parameter to a fixture that already derives from Test, so each case
// runs against fresh servers.
class TestCommandAnswers : public TestCommand, public ::testing::WithParamInterface<AnswerCase> {};

// The answer is fixed only after the install. --reset is passed in each case to show that a failed
// alert holds the reset back.
TEST_P(TestCommandAnswers, AreToldByCause) {
    const AnswerCase& c = GetParam();
    install(c.token, c.appKey, endpoint_.baseUrl());
    if (c.fixedStatus) endpoint_.fixAnswer(c.fixedStatus);
    if (c.noAnswer) endpoint_.fixAnswer(std::nullopt);
    // The limit of 2 seconds keeps the NoAnswer case short and is the number its sentence and hint
    // quote.
    PtyProcess p(program_.string(), withServer({"test", "--reset", "--verbose"}),
                 environment({"ORVELLA_SW_TIMEOUT=2"}));
    auto end = p.Wait(kLimit);
    // Put back before any check, so that a failing expectation cannot leave the endpoint
    // withholding answers.
    endpoint_.clearAnswer();
    EXPECT_TRUE(end.Exited(c.exitStatus)) << p.Output() << p.Stderr();
    EXPECT_EQ(p.Output(), std::string(c.sentence) +
                              "\nThe reset was not sent, since the test alert was not accepted\n");
    // A search, not a full comparison: several cases give only the start of their hint.
    EXPECT_NE(p.Stderr().find(c.hint), std::string::npos) << p.Stderr();
    EXPECT_NE(p.Stderr().find("Details are in the log file"), std::string::npos) << p.Stderr();
    // Exactly one also means that the alert is not retried, not even after 429 or 503, and that a
    // request left unanswered is still counted as received.
    EXPECT_EQ(endpoint_.received().size(), 1u) << "the reset is not sent after a failure";
    expectNoSecrets(p);
}

// The first two cases meet the endpoint's own check, 401 for the token and 403 for the app key.
// The next three send the right pair and get a fixed status, and the last gets no answer at all.
INSTANTIATE_TEST_SUITE_P(
    Endpoint, TestCommandAnswers,
    ::testing::Values(
        AnswerCase{"WrongToken", kWrongToken, kRightAppKey, std::nullopt, false,
                   "Orvella refused the test alert: API token not accepted (HTTP 401)",
                   "Hint: Orvella did not accept the API token; check the integration's token in "
                   "Orvella, then run install --replace with the right one (-t).",
                   3},
        AnswerCase{"WrongAppKey", kRightToken, kWrongAppKey, std::nullopt, false,
                   "Orvella refused the test alert: app key not accepted (HTTP 403)",
                   "Hint: Orvella took the API token but not the app key", 3},
        AnswerCase{"NotFound", kRightToken, kRightAppKey, 404, false,
                   "Orvella refused the test alert: no such endpoint (HTTP 404)",
                   "Hint: nothing at that address takes alerts", 3},
        AnswerCase{"ServiceFailing", kRightToken, kRightAppKey, 503, false,
                   "Orvella failed on the test alert (HTTP 503)",
                   "Hint: Orvella failed on the request (HTTP status 503)", 3},
        AnswerCase{"Limited", kRightToken, kRightAppKey, 429, false,
                   "Orvella did not accept the test alert (HTTP 429)",
                   "Hint: Orvella is limiting the requests it takes", 3},
        AnswerCase{"NoAnswer", kRightToken, kRightAppKey, std::nullopt, true,
                   "The test alert did not reach Orvella: no answer within 2 seconds",
                   "Hint: Orvella did not answer within 2 seconds; check this machine's route to "
                   "the endpoint (ORVELLA_SW_TIMEOUT sets the limit).",
                   1}),
    [](const ::testing::TestParamInfo<AnswerCase>& test) { return std::string(test.param.name); });

// Relies on nothing listening on port 1 of the loopback address. The install still succeeds with
// that URL, so the refusal first shows when `test` sends.
TEST_F(TestCommand, ARefusedConnectionIsUnreachable) {
    install(kRightToken, kRightAppKey, "http://127.0.0.1:1");
    PtyProcess p(program_.string(), withServer({"test", "--json"}), environment());
    EXPECT_TRUE(p.Wait(kLimit).Exited(1)) << p.Output() << p.Stderr();
    // The whole of standard output must be one JSON document; any other text there would make the
    // parse throw.
    json report = json::parse(p.Output());
    EXPECT_EQ(report["accepted"], false);
    EXPECT_EQ(report["source"], "installed");
    ASSERT_EQ(report["requests"].size(), 1u);
    const json& answer = report["requests"][0];
    EXPECT_EQ(answer["outcome"], "unreachable");
    EXPECT_EQ(answer["cause"], "connection_refused");
    // Null, not 0, since no HTTP answer came. In the endpoint below, "host" includes the port.
    EXPECT_EQ(answer["http_status"], nullptr);
    EXPECT_EQ(answer["endpoint"],
              (json{{"scheme", "http"}, {"host", "127.0.0.1:1"}, {"path", "/solarwinds/alerts"}}));
    EXPECT_EQ(answer["text"], "The test alert did not reach Orvella: the connection was refused");
    EXPECT_EQ(answer["hint"],
              "Hint: nothing answers at the endpoint's host and port; check the Orvella API URL.");
}

// Before anything is installed: the request an install would write, from the given values, and
// no SolarWinds server at all.
TEST_F(TestCommand, GivenSettingsAreTestedWithoutAServer) {
    struct Case {
        std::string token;
        int exitStatus;
        const char* sentence;
    };
    // The same settings but for the token: one run is accepted and exits 0, the other is refused
    // and exits 3.
    for (const Case& c : {Case{kRightToken, 0, "Orvella accepted the test alert (HTTP 202)\n"},
                          Case{kWrongToken, 3,
                               "Orvella refused the test alert: API token not accepted (HTTP "
                               "401)\n"}}) {
        // Without this the second round would find two requests where one is expected.
        endpoint_.clearReceived();
        PtyProcess p(program_.string(),
                     {"test", "-b", endpoint_.baseUrl(), "-k", kRightAppKey, "-t", c.token},
                     environment());
        EXPECT_TRUE(p.Wait(kLimit).Exited(c.exitStatus)) << p.Output() << p.Stderr();
        EXPECT_EQ(p.Output(), c.sentence);
        json received = endpoint_.received();
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0]["query"]["access_token"], c.token);
        EXPECT_EQ(bodyOf(received[0])["alert"], "Test alert from orvella-solarwinds-setup");
        expectNoSecrets(p);
    }
    // The server was running throughout both rounds, so an empty list shows that neither contacted
    // it.
    EXPECT_TRUE(server_.requests().empty());
}

// No install() here: the first run is refused for its options, the second because the server holds
// no trigger action.
TEST_F(TestCommand, RefusesServerAndSettingsTogetherAndAnUninstalledServer) {
    {
        PtyProcess p(program_.string(), withServer({"test", "-t", kRightToken}), environment());
        EXPECT_TRUE(p.Wait(kLimit).Exited(1));
        EXPECT_NE(p.Stderr().find("Error: test takes either the SolarWinds server (-d)"),
                  std::string::npos)
            << p.Stderr();
    }
    {
        PtyProcess p(program_.string(), withServer({"test"}), environment());
        EXPECT_TRUE(p.Wait(kLimit).Exited(1));
        // The whole of standard output, with a CR LF inside and no line end after the last
        // sentence.
        EXPECT_EQ(p.Output(),
                  "Error Testing Orvella Integration:\r\n"
                  "Send to Orvella - Trigger is not installed on the SolarWinds server");
    }
    // Covers both runs: neither refusal may come after an alert has been sent.
    EXPECT_TRUE(endpoint_.received().empty());
}

// Delivery seen from both ends. An install whose token or app key Orvella refuses, or whose
// endpoint does not answer, says "installed"; the server's own record of the next fired alert
// shows the loss (status exits 3 naming the trigger and the cause), and so does a test alert. Once
// mended, the next fired alert is recorded as delivered: the earlier failure is still reported,
// but status is complete again.
struct LostDeliveryCase {
    const char* name;
    std::string token;
    std::string appKey;
    bool noAnswer;         // the endpoint holds every request without answering
    // Only a part of the server's message, such as "HTTP 401"; testLine, by contrast, is the whole
    // output but for its line end.
    const char* recorded;  // in the failure the server recorded
    const char* testLine;  // what `test` says
    int testExit;
};

class LostDelivery : public TestCommand, public ::testing::WithParamInterface<LostDeliveryCase> {
  protected:
    // Runs `status --json` and returns its report. The exit status is checked with EXPECT_ because
    // ASSERT_ cannot be used in a function that returns a value.
    json statusReport(int expectedExit) const {
        PtyProcess p(program_.string(), withServer({"status", "--json"}), environment());
        EXPECT_TRUE(p.Wait(kLimit).Exited(expectedExit)) << p.Output() << p.Stderr();
        return json::parse(p.Output());
    }
};

TEST_P(LostDelivery, IsSeenInTheServersRecordAndByATestAlertUntilMended) {
    const LostDeliveryCase& c = GetParam();
    install(c.token, c.appKey, endpoint_.baseUrl());
    // For this case the installed settings are right and only the endpoint is at fault, which
    // decides how it is mended below.
    if (c.noAnswer) endpoint_.fixAnswer(std::nullopt);

    // The server itself delivers this alert to the endpoint, so the failure lands in its own
    // record, where `status` finds it.
    server_.fire(1, "Trigger");
    json lost = statusReport(3);
    // A reference into `lost`, which has to stay alive and unchanged while it is used.
    const json& failure = lost["actions"][0]["deliveries"]["last_failure"];
    ASSERT_TRUE(failure.is_object()) << lost.dump();
    EXPECT_NE(failure["message"].get<std::string>().find(c.recorded), std::string::npos)
        << failure.dump();
    // Just one problem: only the trigger action has fired, so the reset action has no failure to
    // report.
    ASSERT_EQ(lost["problems"].size(), 1u) << lost.dump();
    // The problem quotes the time of the recorded failure, which ties the two together.
    EXPECT_TRUE(lost["problems"][0].get<std::string>().starts_with(
        "Send to Orvella - Trigger failed to deliver at " + failure["time"].get<std::string>()))
        << lost["problems"][0];

    // This alert goes from the program straight to the endpoint, not through the server, so it
    // leaves the server's delivery counts as they are.
    PtyProcess tested(program_.string(), withServer({"test"}),
                      environment({"ORVELLA_SW_TIMEOUT=2"}));
    EXPECT_TRUE(tested.Wait(kLimit).Exited(c.testExit)) << tested.Output() << tested.Stderr();
    EXPECT_EQ(tested.Output(), std::string(c.testLine) + "\n");
    expectNoSecrets(tested);

    // An endpoint that was silent only has to answer again; a refused token or app key has to be
    // replaced in the installed actions.
    if (c.noAnswer) {
        endpoint_.clearAnswer();
    } else {
        PtyProcess mended(program_.string(),
                          withServer({"install", "--replace", "-t", kRightToken, "-k", kRightAppKey,
                                      "-b", endpoint_.baseUrl()}),
                          environment());
        ASSERT_TRUE(mended.Wait(kLimit).Exited(0)) << mended.Output() << mended.Stderr();
    }
    server_.fire(2, "Trigger");
    json delivered = statusReport(0);
    const json& deliveries = delivered["actions"][0]["deliveries"];
    // Only alert 2 counts here. The first alert failed, and the test alert is not in the server's
    // record.
    EXPECT_EQ(deliveries["succeeded"], 1) << deliveries.dump();
    // A replaced action is a new one: its history starts afresh.
    EXPECT_EQ(deliveries["failed"], c.noAnswer ? 1 : 0) << deliveries.dump();
    // With NoAnswer the old failure is still counted, yet it is no longer a problem once a later
    // delivery has succeeded.
    EXPECT_TRUE(delivered["problems"].empty()) << delivered.dump();
}

// The sentences and exit statuses are those of the matching TestCommandAnswers cases and must
// change with them; without --reset no second line follows.
INSTANTIATE_TEST_SUITE_P(
    Endpoint, LostDelivery,
    ::testing::Values(
        LostDeliveryCase{"WrongToken", kWrongToken, kRightAppKey, false, "HTTP 401",
                         "Orvella refused the test alert: API token not accepted (HTTP 401)", 3},
        LostDeliveryCase{"WrongAppKey", kRightToken, kWrongAppKey, false, "HTTP 403",
                         "Orvella refused the test alert: app key not accepted (HTTP 403)", 3},
        LostDeliveryCase{"NoAnswer", kRightToken, kRightAppKey, true, "no answer",
                         "The test alert did not reach Orvella: no answer within 2 seconds", 1}),
    [](const ::testing::TestParamInfo<LostDeliveryCase>& test) {
        return std::string(test.param.name);
    });

}  // namespace
}  // namespace orvella
