// The test alert: its variables filled in, and its requests sent through the program's transport
// to the stand-in endpoint, which takes only its own token and app key.
#include <gtest/gtest.h>

#include <string>

#include "installer/alert_actions.h"
#include "installer/test_alert.h"
#include "installer/workflows.h"
#include "workflow_fixture.h"

namespace orvella::installer {
namespace {

using nlohmann::json;

constexpr std::string_view kTime = "2026-05-01T10:20:30Z";

TEST(FillTestAlert, ReplacesEveryVariableNestedOrNotAndLeavesTheRest) {
    struct Case {
        std::string_view text;
        std::string_view filled;
    };
    for (const Case& c : {
             Case{"${N=Alerting;M=Severity}", "Information"},
             Case{"${N=Alerting;M=AlertMessage}", "Test alert from orvella-solarwinds-setup"},
             Case{"${n=alerting;m=alertname}", "Test alert from orvella-solarwinds-setup"},
             Case{"${N=SWQL;M=SELECT TOP 1 RelatedNodeCaption FROM Orion.AlertObjects WHERE "
                  "AlertObjectID = ${N=Alerting;M=AlertObjectID} }",
                  "orvella-solarwinds-setup"},
             Case{"${N=SWQL;M=SELECT GETUTCDATE() as a1 FROM Orion.Engines}", kTime},
             Case{"id=${N=Alerting;M=AlertObjectID}&x=${N=Other;M=y}", "id=&x="},
             Case{"}${N=Alerting;M=Severity}}", "}Information}"},
             Case{"open ${N=Alerting;M=Severity", "open ${N=Alerting;M=Severity"},
             Case{"${N=Alerting;M=Severity} then ${ unclosed", "Information then ${ unclosed"},
         }) {
        EXPECT_EQ(FillTestAlert(c.text, kTime), c.filled) << c.text;
    }
}

// The bodies this tool installs stay JSON once filled, with every alert field of the test alert.
TEST(FillTestAlert, TheInstalledBodiesBecomeTheTestAlert) {
    for (bool reset : {false, true}) {
        json body = json::parse(FillTestAlert(RequestBody("key", reset), kTime));
        EXPECT_EQ(body["alert"], kTestAlertText);
        EXPECT_EQ(body["status"], "Information");
        EXPECT_EQ(body["host"], kTestAlertObject);
        EXPECT_EQ(body["object"], kTestAlertObject);
        EXPECT_EQ(body["timestamp"], kTime);
        EXPECT_EQ(body["solarwinds_object_id"], "");
        EXPECT_EQ(body.contains("reset"), reset);
    }
}

class TestAlert : public WorkflowTest {
  protected:
    // Values that need escaping in the body and percent-encoding in the URL.
    static constexpr const char* kOddAppKey = "key \"with\" quotes\\";
    static constexpr const char* kOddToken = "tok&en=1 2";

    testing::OrvellaEndpointProcess endpoint_{{"--token", kOddToken, "--app-key", kOddAppKey}};
    // As the program sends to Orvella: the system's trust store, nothing sent twice.
    solarwinds::HttpsTransport orvella_{OrvellaHttpsSettings({})};
};

TEST_F(TestAlert, TheInstalledRequestsReachTheEndpointWithTheirSecretsIntact) {
    ov_ = {.AppKey = kOddAppKey, .APIToken = kOddToken, .OrvellaApiUrl = endpoint_.baseUrl()};
    ASSERT_TRUE(Install(sw_, ov_));
    server().clearRequests();
    auto report = RunTestAlert({.server = &sw_}, orvella_, true);
    ASSERT_TRUE(report) << report.error().text;
    ASSERT_EQ(report->answers.size(), 2u);
    EXPECT_EQ(report->ExitStatus(), 0);
    EXPECT_TRUE(report->Accepted());
    EXPECT_EQ(report->answers[0].httpStatus, 202);
    EXPECT_TRUE(report->answers[1].reset);
    ASSERT_TRUE(report->answers[0].endpoint);
    EXPECT_EQ(report->answers[0].endpoint->path, "/solarwinds/alerts");

    json received = endpoint_.received();
    ASSERT_EQ(received.size(), 2u);
    for (const auto& request : received) {
        EXPECT_EQ(request["query"]["access_token"], kOddToken);
        json body = json::parse(request["body"].get<std::string>());
        EXPECT_EQ(body["app_key"], kOddAppKey);
        EXPECT_EQ(body["alert"], kTestAlertText);
    }
    // Read, never written: per action its lookup and its properties.
    EXPECT_EQ(requestLines().size(), 4u);
    EXPECT_EQ(countQueries("Orion.ActionsProperties"), 2);
}

TEST_F(TestAlert, GivenSettingsAreToldApartByWhatTheEndpointRefuses) {
    struct Case {
        OrvellaTarget settings;
        TestVerdict verdict;
        long status;
        int exitStatus;
    };
    const std::string url = endpoint_.baseUrl();
    for (const Case& c : {
             Case{{kOddAppKey, kOddToken, url}, TestVerdict::Accepted, 202, 0},
             Case{{kOddAppKey, "other", url}, TestVerdict::TokenRefused, 401, 3},
             Case{{"other", kOddToken, url}, TestVerdict::AppKeyRefused, 403, 3},
             Case{{kOddAppKey, kOddToken, "http://127.0.0.1:1"}, TestVerdict::Unreachable, 0, 1},
         }) {
        auto report = RunTestAlert({.settings = c.settings}, orvella_, true);
        ASSERT_TRUE(report);
        SCOPED_TRACE(c.settings.APIToken + " " + c.settings.OrvellaApiUrl);
        EXPECT_EQ(report->answers[0].verdict, c.verdict);
        EXPECT_EQ(report->answers[0].httpStatus, c.status);
        EXPECT_EQ(report->ExitStatus(), c.exitStatus);
        // The reset follows an accepted test alert only.
        EXPECT_EQ(report->answers.size(), c.exitStatus == 0 ? 2u : 1u);
        EXPECT_EQ(report->resetSkipped, c.exitStatus != 0);
    }
    EXPECT_TRUE(requestLines().empty()) << "no SolarWinds server is needed";
}

TEST_F(TestAlert, NothingInstalledIsAFailureToRead) {
    auto report = RunTestAlert({.server = &sw_}, orvella_, false);
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error().text,
              "Send to Orvella - Trigger is not installed on the SolarWinds server");
    EXPECT_TRUE(endpoint_.received().empty());
}

}  // namespace
}  // namespace orvella::installer
