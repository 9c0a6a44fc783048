// One judge of whether an installed action delivers, against the stand-in server and endpoint:
// what install repairs, what it refuses, and that "installed" and `status` agree with what
// actually arrives when an alert fires.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "installer/status.h"
#include "installer/workflows.h"
#include "workflow_fixture.h"

namespace orvella::installer {
namespace {

using nlohmann::json;

constexpr std::int64_t kTriggerId = 1;
constexpr std::int64_t kResetId = 2;

class DeliveryVerdict : public WorkflowTest {
  protected:
    void SetUp() override {
        WorkflowTest::SetUp();
        ov_.OrvellaApiUrl = endpoint_.baseUrl() + "/oim/";
    }

    // Both actions as install writes them for `sw_`, each assigned to every alert definition.
    json installedState() const {
        auto state = stateWithActions({{kTriggerId, kTrigger}, {kResetId, kReset}});
        for (auto [id, reset] : {std::pair{kTriggerId, false}, std::pair{kResetId, true}}) {
            std::vector<std::pair<std::string, std::string>> properties;
            for (const auto& p : ActionProperties(ov_, reset))
                properties.emplace_back(p.name, p.value);
            addProperties(state, id, properties);
        }
        std::int64_t next = 1;
        for (const auto& alert : state["alerts"]) {
            addAssignment(state, next++, kTriggerId, alert["AlertID"], "Trigger");
            addAssignment(state, next++, kResetId, alert["AlertID"], "Reset");
        }
        return state;
    }
    static void setProperty(json& state, std::int64_t actionId, const std::string& name,
                            const std::string& value) {
        for (auto& property : state["properties"]) {
            if (property["ActionID"] == actionId && property["PropertyName"] == name)
                property["PropertyValue"] = value;
        }
    }
    static void setEnvironment(json& state, std::int64_t actionId, std::int64_t alertId,
                               const std::string& environment) {
        for (auto& row : state["assignments"]) {
            if (row["ActionID"] == actionId && row["ParentID"] == alertId)
                row["EnvironmentType"] = environment;
        }
    }
    static std::string propertyNowIn(const json& state, std::int64_t actionId,
                                     const std::string& name) {
        for (const auto& property : state["properties"]) {
            if (property["ActionID"] == actionId && property["PropertyName"] == name)
                return property["PropertyValue"];
        }
        return {};
    }
    std::string propertyNow(std::int64_t actionId, const std::string& name) const {
        for (const auto& [n, value] : propertiesOf(actionId)) {
            if (n == name) return value;
        }
        return {};
    }

    // Fires `alertId` in `category` and gives what reached the endpoint: one entry per request,
    // "<method> <path> <content type>".
    std::vector<std::string> arrivals(std::int64_t alertId, const std::string& category) const {
        endpoint_.clearReceived();
        server().fire(alertId, category);
        std::vector<std::string> lines;
        for (const auto& request : endpoint_.received()) {
            lines.push_back(request["method"].get<std::string>() + " " +
                            request["path"].get<std::string>() + " " +
                            request["headers"].value("content-type", std::string()));
        }
        return lines;
    }
    static std::vector<std::string> oneAlertArrival() {
        return {"POST /oim/solarwinds/alerts application/json"};
    }
    // The problems `status` sees with the settings of the run.
    std::vector<std::string> statusProblems() const {
        auto status = CheckIntegration(sw_, {ov_.AppKey, ov_.APIToken, ov_.OrvellaApiUrl});
        EXPECT_TRUE(status) << status.error().text;
        return status ? status->Problems() : std::vector<std::string>{"status failed"};
    }
    // Installs with a notice collector; gives the outcome.
    Status install(InstallOptions options = {}) {
        options.notice = [this](std::string_view text) {
            std::lock_guard lock(mutex_);
            notices_.emplace_back(text);
        };
        return Install(sw_, ov_, options, summary_);
    }

    testing::OrvellaEndpointProcess endpoint_;
    WorkflowSummary summary_;
    std::mutex mutex_;
    std::vector<std::string> notices_;
};

// Everything is there, yet nothing arrives: the trigger is disabled, the reset's fixed values
// are changed (a GET with another content type) and some assignments are outside the alerting
// environment. Install repairs each, and then the alerts arrive.
TEST_F(DeliveryVerdict, DisabledActionChangedFixedValuesAndOtherEnvironmentsAreRepaired) {
    auto state = installedState();
    setActionMember(state, kTriggerId, "Enabled", false);
    setProperty(state, kResetId, "ContentType", "text/plain");
    setProperty(state, kResetId, "HttpRequestMethod", "1");
    setEnvironment(state, kResetId, 1, "Reporting");
    setEnvironment(state, kTriggerId, 2, "Reporting");
    server().putState(state);
    ASSERT_EQ(arrivals(1, "Trigger"), std::vector<std::string>{});
    ASSERT_EQ(arrivals(1, "Reset"), std::vector<std::string>{});
    EXPECT_EQ(statusProblems(),
              (std::vector<std::string>{
                  std::string(kTrigger) + " is disabled",
                  std::string(kTrigger) + " is assigned to 2 of 3 alert definitions",
                  std::string(kReset) + " has properties this tool does not write: ContentType, "
                                        "HttpRequestMethod",
                  std::string(kReset) + " is assigned to 2 of 3 alert definitions",
              }));

    ASSERT_TRUE(install()) << "install repairs what it finds";
    EXPECT_EQ(summary_.actionsEnabled, 1u);
    EXPECT_EQ(summary_.actionsRepaired, 2u);
    EXPECT_EQ(summary_.propertiesRewritten, 2u);
    EXPECT_EQ(summary_.assignmentsCreated, 2u);
    EXPECT_EQ(notices_, std::vector<std::string>{std::string(kTrigger) +
                                                 " was disabled on the SolarWinds server and is "
                                                 "enabled again"});
    EXPECT_EQ(propertyNow(kResetId, "ContentType"), "application/json");
    EXPECT_EQ(propertyNow(kResetId, "HttpRequestMethod"), "2");
    EXPECT_EQ(statusProblems(), std::vector<std::string>{});
    for (std::int64_t alert = 1; alert <= kAlerts; ++alert) {
        SCOPED_TRACE(alert);
        EXPECT_EQ(arrivals(alert, "Trigger"), oneAlertArrival());
        EXPECT_EQ(arrivals(alert, "Reset"), oneAlertArrival());
    }
}

// Refused, or answered 200 and left as it was: either way the action is still disabled, and the
// install neither says it was enabled again nor succeeds.
TEST_F(DeliveryVerdict, EnablingThatDidNotTakeFailsSayingTheActionIsDisabled) {
    const struct {
        nlohmann::json fault;
        std::string why;
    } cases[] = {
        {{{"op", "update:Orion.Actions"}, {"status", 403}},
         "SolarWinds server returned an invalid response (during action update)"},
        {{{"op", "update:Orion.Actions"}, {"status", 200}, {"body", ""}},
         "the server answered the update but the action is still disabled"},
    };
    for (const auto& [fault, why] : cases) {
        SCOPED_TRACE(fault.dump());
        auto state = installedState();
        setActionMember(state, kTriggerId, "Enabled", false);
        server().putState(state);
        server().clearFaults();
        server().addFault(fault);
        notices_.clear();

        auto outcome = install();
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().text,
                  std::string(kTrigger) +
                      " is disabled on the SolarWinds server and could not be enabled: " + why);
        EXPECT_EQ(notices_, std::vector<std::string>{});
        EXPECT_EQ(summary_.actionsEnabled, 0u);
        EXPECT_EQ(arrivals(1, "Trigger"), std::vector<std::string>{});
    }
}

// An action of another type under this tool's title is not this tool's to change: refused like
// other settings, before anything is written, until --replace.
TEST_F(DeliveryVerdict, ActionOfAnotherTypeIsRefusedUntilReplaced) {
    auto state = installedState();
    setActionMember(state, kTriggerId, "ActionTypeID", "Email");
    server().putState(state);
    server().clearRequests();

    auto outcome = install();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().text,
              "Existing Orvella actions were installed with a different action type; run install "
              "--replace to replace them");
    for (const auto& line : requestLines()) EXPECT_TRUE(line.starts_with("GET ")) << line;
    EXPECT_EQ(arrivals(1, "Trigger"), std::vector<std::string>{});

    ASSERT_TRUE(install({.replace = true, .progress = {}}));
    EXPECT_EQ(statusProblems(), std::vector<std::string>{});
    EXPECT_EQ(arrivals(1, "Trigger"), oneAlertArrival());
}

// A body and URL saved with CR LF line ends in the server's console carry this tool's settings:
// no drift; install writes them back as this tool writes them.
TEST_F(DeliveryVerdict, LineEndsAloneAreWrittenBackNotRefused) {
    auto state = installedState();
    std::string url = propertyNowIn(state, kResetId, "HttpRequestUrl");
    std::string body = propertyNowIn(state, kResetId, "HttpRequestBody");
    std::string crlf;
    for (char c : body) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    setProperty(state, kResetId, "HttpRequestBody", crlf);
    setProperty(state, kResetId, "HttpRequestUrl", url + "\r\n");
    server().putState(state);
    EXPECT_EQ(statusProblems(),
              (std::vector<std::string>{std::string(kReset) + " has line ends in its request URL",
                                        std::string(kReset) +
                                            " has other line ends in its request body than this "
                                            "tool writes"}));

    ASSERT_TRUE(install());
    EXPECT_EQ(summary_.propertiesRewritten, 2u);
    EXPECT_EQ(propertyNow(kResetId, "HttpRequestUrl"), url);
    EXPECT_EQ(propertyNow(kResetId, "HttpRequestBody"), body);
    EXPECT_EQ(statusProblems(), std::vector<std::string>{});
    EXPECT_EQ(arrivals(1, "Reset"), oneAlertArrival());
}

// A server that answers the rewrite of a value but does not carry it out: the look after writing
// judges as `status` does, so install does not say "installed", and both name the same fault.
TEST_F(DeliveryVerdict, InstalledIsSaidOnlyWhenTheLookAfterWritingDelivers) {
    auto state = installedState();
    setProperty(state, kTriggerId, "ContentType", "text/plain");
    server().putState(state);
    server().addFault({{"op", "update:Orion.ActionsProperties"}, {"status", 200}, {"body", ""}});

    auto outcome = install();
    ASSERT_FALSE(outcome);
    const std::string problem =
        std::string(kTrigger) + " has properties this tool does not write: ContentType";
    EXPECT_EQ(outcome.error().text,
              "The Orvella actions do not deliver after installing: " + problem);
    EXPECT_EQ(statusProblems(), std::vector<std::string>{problem});
}

}  // namespace
}  // namespace orvella::installer
