// Reading what is installed, against the stand-in server: what the report says about actions,
// properties, settings and coverage, and that it only ever queries, a fixed number of times.
#include <gtest/gtest.h>

#include <string>

#include "installer/status.h"
#include "installer/workflows.h"
#include "workflow_fixture.h"

namespace orvella::installer {
namespace {

const std::vector<std::string> kAllProperties{"executionIfAknowledge", "executionRepeatTimeSpan",
                                              "HttpRequestBody",       "ContentType",
                                              "HttpRequestMethod",     "HttpRequestUrl"};

OrvellaTarget given(std::string appKey, std::string apiToken = {}, std::string apiUrl = {}) {
    return {std::move(appKey), std::move(apiToken), std::move(apiUrl)};
}

class StatusTest : public WorkflowTest {
  protected:
    // The server's state (freshly reset) with both actions (ActionIDs 1 and 2), the properties
    // install writes for `sw_`, and each action assigned to every alert definition in its
    // category.
    nlohmann::json installedState() const {
        auto state = stateWithActions({{1, kTrigger}, {2, kReset}});
        addProperties(state, 1, false);
        addProperties(state, 2, true);
        std::int64_t next = 1;
        for (const auto& alert : state["alerts"]) {
            addAssignment(state, next++, 1, alert["AlertID"], "Trigger");
            addAssignment(state, next++, 2, alert["AlertID"], "Reset");
        }
        return state;
    }
    static void setProperty(nlohmann::json& state, std::int64_t actionId, const std::string& name,
                            const std::string& value) {
        for (auto& property : state["properties"]) {
            if (property["ActionID"] == actionId && property["PropertyName"] == name) {
                property["PropertyValue"] = value;
            }
        }
    }
    // Every request the server received was a query.
    static void expectOnlyQueries() {
        for (const auto& line : requestLines()) {
            EXPECT_TRUE(line.starts_with("GET /SolarWinds/InformationService/v3/Json/Query?query="))
                << line;
        }
    }
};

TEST_F(StatusTest, CompleteInstallHasNoProblemsAndShowsOnlySecretTails) {
    ov_.AppKey = "app-key-0123456789";
    ov_.APIToken = "token-abcdef-4567";
    ASSERT_TRUE(Install(sw_, ov_));
    server().clearRequests();

    auto status = CheckIntegration(sw_, given(ov_.AppKey, ov_.APIToken, ov_.OrvellaApiUrl));
    ASSERT_TRUE(status) << status.error().text;
    EXPECT_EQ(status->Problems(), std::vector<std::string>{});
    EXPECT_FALSE(status->CoverageShort());
    EXPECT_EQ(status->alertDefinitions, std::size_t{kAlerts});
    ASSERT_EQ(status->actions.size(), 2u);
    for (const auto& action : status->actions) {
        SCOPED_TRACE(action.title);
        EXPECT_EQ(action.actionIds.size(), 1u);
        EXPECT_EQ(action.presentProperties, kAllProperties);
        EXPECT_TRUE(action.missingProperties.empty());
        EXPECT_TRUE(action.differingProperties.empty());
        ASSERT_TRUE(action.endpoint);
        EXPECT_EQ(action.endpoint->scheme, "https");
        EXPECT_EQ(action.endpoint->host, "integrations.orvella.test");
        EXPECT_EQ(action.tokenTail, "4567");
        EXPECT_EQ(action.appKeyTail, "6789");
        EXPECT_TRUE(action.urlAsCreated);
        EXPECT_TRUE(action.bodyAsCreated);
        EXPECT_EQ(action.appKey, Comparison::Matches);
        EXPECT_EQ(action.apiToken, Comparison::Matches);
        EXPECT_EQ(action.apiUrl, Comparison::Matches);
        ASSERT_TRUE(action.coverage);
        EXPECT_EQ(action.coverage->assigned, std::size_t{kAlerts});
        EXPECT_EQ(action.coverage->total, std::size_t{kAlerts});
    }
    // Both send to the endpoint without its trailing "/", and the given URL matches both.
    EXPECT_EQ(status->actions[0].endpoint->path, "/oim/solarwinds/alerts");
    EXPECT_EQ(status->actions[1].endpoint->path, "/oim/solarwinds/alerts");
    EXPECT_EQ(status->actions[0].category, "Trigger");
    EXPECT_EQ(status->actions[1].category, "Reset");
    expectOnlyQueries();
    EXPECT_EQ(requestLines().size(), 13u);
}

TEST(HistoryWindow, ReadsMinutesHoursAndDaysUpToAYear) {
    using Unit = solarwinds::HistoryWindow::Unit;
    struct Case {
        const char* text;
        std::int64_t count;
        Unit unit;
    };
    for (const Case& c :
         {Case{"30m", 30, Unit::Minutes}, Case{"12h", 12, Unit::Hours}, Case{"7d", 7, Unit::Days},
          Case{"365d", 365, Unit::Days}, Case{"8760h", 8760, Unit::Hours},
          Case{"525600m", 525600, Unit::Minutes}, Case{"1m", 1, Unit::Minutes}}) {
        auto window = ParseHistoryWindow(c.text);
        ASSERT_TRUE(window) << c.text;
        EXPECT_EQ(window->count, c.count) << c.text;
        EXPECT_EQ(window->unit, c.unit) << c.text;
    }
    for (const char* text : {"", "m", "0m", "366d", "8761h", "525601m", "-1h", "+1h", "1.5h", "1 h",
                             "1H", "1w", "99999999999999999999d"}) {
        EXPECT_FALSE(ParseHistoryWindow(text)) << text;
    }
}

TEST_F(StatusTest, NothingInstalledIsTwoProblemsAfterThreeQueries) {
    auto status = CheckIntegration(sw_, {});
    ASSERT_TRUE(status) << status.error().text;
    EXPECT_EQ(status->Problems(),
              (std::vector<std::string>{std::string(kTrigger) + " is not installed",
                                        std::string(kReset) + " is not installed"}));
    EXPECT_FALSE(status->CoverageShort()) << "nothing to cover without an action";
    EXPECT_FALSE(status->actions[0].coverage);
    expectOnlyQueries();
    EXPECT_EQ(requestLines().size(), 3u);
}

TEST_F(StatusTest, MissingAndDuplicateAssignmentsAndDriftAreEachReported) {
    auto state = installedState();
    // Alert definition 2 loses its trigger assignment; 3 gets a second one; the trigger action
    // also has an assignment of the other category for 2, which does not count.
    auto& rows = state["assignments"];
    for (auto row = rows.begin(); row != rows.end(); ++row) {
        if ((*row)["ActionID"] == 1 && (*row)["ParentID"] == 2) {
            rows.erase(row);
            break;
        }
    }
    addAssignment(state, 100, 1, 3, "Trigger");
    addAssignment(state, 101, 1, 2, "Reset");
    // The reset action lacks its content type and sends with another method.
    auto& properties = state["properties"];
    for (auto p = properties.begin(); p != properties.end(); ++p) {
        if ((*p)["ActionID"] == 2 && (*p)["PropertyName"] == "ContentType") {
            properties.erase(p);
            break;
        }
    }
    setProperty(state, 2, "HttpRequestMethod", "1");
    // Two installers at once left the reset action's method twice.
    addProperties(state, 2, {{"HttpRequestMethod", "1"}});
    server().putState(state);

    auto status = CheckIntegration(sw_, given("another-key", kToken));
    ASSERT_TRUE(status) << status.error().text;
    std::string alert2 = server().state()["alerts"][1]["Name"];
    std::string alert3 = server().state()["alerts"][2]["Name"];
    const Coverage& trigger = *status->actions[0].coverage;
    EXPECT_EQ(trigger.assigned, 2u);
    ASSERT_EQ(trigger.missing.size(), 1u);
    EXPECT_EQ(trigger.missing[0].id, 2);
    EXPECT_EQ(trigger.missing[0].name, alert2);
    ASSERT_EQ(trigger.duplicates.size(), 1u);
    EXPECT_EQ(trigger.duplicates[0].alert.id, 3);
    EXPECT_EQ(trigger.duplicates[0].alert.name, alert3);
    EXPECT_EQ(trigger.duplicates[0].assignments, 2u);
    EXPECT_EQ(status->actions[0].apiToken, Comparison::Matches);
    EXPECT_EQ(status->actions[0].apiUrl, Comparison::NotGiven);
    EXPECT_TRUE(status->CoverageShort());
    EXPECT_EQ(status->Problems(),
              (std::vector<std::string>{
                  std::string(kTrigger) + " was installed with a different app key",
                  std::string(kTrigger) + " is assigned to 2 of 3 alert definitions",
                  std::string(kTrigger) + " is assigned more than once to 1 alert definition",
                  std::string(kReset) + " lacks properties: ContentType",
                  std::string(kReset) + " has properties more than once: HttpRequestMethod",
                  std::string(kReset) + " has properties this tool does not write: "
                                        "HttpRequestMethod",
                  std::string(kReset) + " was installed with a different app key",
              }));
}

// The trigger action's stored URL or body replaced; the settings of the install given.
TEST_F(StatusTest, StoredRequestsAreJudgedAndComparedWithoutShowingSecrets) {
    using enum Comparison;
    struct Case {
        std::string label;
        std::string url;   // empty: as install writes it
        std::string body;  // empty: as install writes it
        bool urlAsCreated;
        bool bodyAsCreated;
        std::string host;
        std::string tokenTail;
        Comparison token, apiUrl, appKey;
    };
    const Case cases[] = {
        {"user information is never shown",
         "https://ops:pa55word@hooks.example.net:8443/oim/solarwinds/alerts?access_token="
         "0123456789abcdef",
         "", true, true, "hooks.example.net:8443", "cdef", Differs, Differs, Matches},
        {"a short token shows nothing of itself",
         "https://integrations.orvella.test/oim/solarwinds/alerts?access_token=short", "", true,
         true, "integrations.orvella.test", "", Differs, Matches, Matches},
        {"eleven characters are too short to show any",
         "https://integrations.orvella.test/oim/solarwinds/alerts?access_token=0123456789a", "",
         true, true, "integrations.orvella.test", "", Differs, Matches, Matches},
        {"twelve characters show their last four",
         "https://integrations.orvella.test/oim/solarwinds/alerts?access_token=0123456789ab", "",
         true, true, "integrations.orvella.test", "89ab", Differs, Matches, Matches},
        {"scheme and host in capitals name the same endpoint",
         "HTTPS://Integrations.Orvella.TEST/oim/solarwinds/alerts?access_token=token-4567", "",
         true, true, "Integrations.Orvella.TEST", "", Matches, Matches, Matches},
        {"a percent-encoded token is shown decoded",
         "https://integrations.orvella.test/oim/solarwinds/alerts?access_token=0123456789%2Bab%2Fc",
         "", true, true, "integrations.orvella.test", "ab/c", Differs, Matches, Matches},
        {"another path is not this tool's URL and compares with nothing",
         "https://hooks.example.net/hooks?token=0123456789abcdef", "", false, true,
         "hooks.example.net", "", Unknown, Unknown, Matches},
        {"a body edited by hand is not this tool's", "", "{\"app_key\": \"x\"}", true, false,
         "integrations.orvella.test", "", Matches, Matches, Unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        server().reset(kAlerts);
        auto state = installedState();
        if (!c.url.empty()) setProperty(state, 1, "HttpRequestUrl", c.url);
        if (!c.body.empty()) setProperty(state, 1, "HttpRequestBody", c.body);
        server().putState(state);
        auto status = CheckIntegration(sw_, given(kAppKey, kToken, kApiUrl));
        ASSERT_TRUE(status) << status.error().text;
        const ActionStatus& action = status->actions[0];
        EXPECT_EQ(action.urlAsCreated, c.urlAsCreated);
        EXPECT_EQ(action.bodyAsCreated, c.bodyAsCreated);
        ASSERT_TRUE(action.endpoint);
        EXPECT_EQ(action.endpoint->host, c.host);
        EXPECT_EQ(action.endpoint->path.find('?'), std::string::npos);
        EXPECT_EQ(action.tokenTail, c.tokenTail);
        EXPECT_EQ(action.apiToken, c.token);
        EXPECT_EQ(action.apiUrl, c.apiUrl);
        EXPECT_EQ(action.appKey, c.appKey);
        bool asInstalled = c.urlAsCreated && c.bodyAsCreated && c.token == Matches &&
                           c.apiUrl == Matches && c.appKey == Matches;
        EXPECT_EQ(status->Problems().empty(), asInstalled);
        EXPECT_EQ(status->actions[1].apiToken, Matches) << "the reset action is untouched";
    }
}

// The threshold and the tail count characters, not bytes: a short secret of multi-byte
// characters shows nothing, a long one its last four whole characters.
TEST_F(StatusTest, SecretTailsCountCharactersNotBytes) {
    struct Case {
        std::string label;
        std::string secret;
        std::string tail;
    };
    const Case cases[] = {
        {"6 characters in 12 bytes", "\u00e9\u00e8\u00ea\u00eb\u00e0\u00e2", ""},
        {"11 characters in 22 bytes",
         "\u00e9\u00e8\u00ea\u00eb\u00e0\u00e2\u00e4\u00ee\u00ef\u00f4\u00f6", ""},
        {"11 characters in 33 bytes",
         "\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac", ""},
        {"12 characters in 16 bytes", "abcdefgh\u00e4\u00f6\u00fc\u00df",
         "\u00e4\u00f6\u00fc\u00df"},
        {"the last four characters in 14 bytes", "0123456789\u20ac\U0001F600\u20ac\U0001F600",
         "\u20ac\U0001F600\u20ac\U0001F600"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        server().reset(kAlerts);
        ASSERT_TRUE(
            Install(sw_, {.AppKey = c.secret, .APIToken = c.secret, .OrvellaApiUrl = kApiUrl}));
        auto status = CheckIntegration(sw_, {});
        ASSERT_TRUE(status) << status.error().text;
        for (const auto& action : status->actions) {
            EXPECT_EQ(action.tokenTail, c.tail);
            EXPECT_EQ(action.appKeyTail, c.tail);
        }
    }
}

TEST_F(StatusTest, QueriesDoNotGrowWithTheNumberOfAlertDefinitions) {
    std::vector<std::size_t> requests;
    for (int alerts : {10, 500}) {
        server().reset(alerts);
        auto state = installedState();
        server().putState(state);
        server().clearRequests();
        auto status = CheckIntegration(sw_, {});
        ASSERT_TRUE(status) << status.error().text;
        EXPECT_EQ(status->Problems(), std::vector<std::string>{}) << alerts;
        expectOnlyQueries();
        requests.push_back(requestLines().size());
    }
    EXPECT_EQ(requests, (std::vector<std::size_t>{13, 13}));
}

TEST_F(StatusTest, ListsTenMissingAlertDefinitionsByIdAndCountsTheRest) {
    server().reset(15);
    auto state = installedState();
    nlohmann::json kept = nlohmann::json::array();
    for (const auto& row : state["assignments"]) {
        if (row["CategoryType"] == "Reset" || row["ParentID"] == 15) kept.push_back(row);
    }
    state["assignments"] = kept;
    server().putState(state);
    auto status = CheckIntegration(sw_, {});
    ASSERT_TRUE(status) << status.error().text;
    const Coverage& trigger = *status->actions[0].coverage;
    EXPECT_EQ(trigger.assigned, 1u);
    ASSERT_EQ(trigger.missing.size(), 10u);
    EXPECT_EQ(trigger.missing.front().id, 1);
    EXPECT_EQ(trigger.missing.back().id, 10);
    EXPECT_EQ(trigger.moreMissing, 4u);
    EXPECT_EQ(status->actions[1].coverage->assigned, 15u);
}

TEST_F(StatusTest, AFailedQueryIsTheResultWithItsStageText) {
    ASSERT_TRUE(Install(sw_, ov_));
    struct Case {
        std::string selector;
        std::string text;
    };
    for (const auto& c : std::vector<Case>{
             {"query:Orion.AlertConfigurations",
              "SolarWinds server returned an invalid response (during alert fetch)"},
             {"query:Orion.Actions",
              "SolarWinds server returned an invalid response (during action fetch)"},
             {"query:Orion.ActionsProperties",
              "SolarWinds server returned an invalid response (during action property fetch)"},
             {"query:Orion.ActionsAssignments",
              "SolarWinds server returned an invalid response (during assignment fetching)"},
         }) {
        // A 500, and a 200 web page in place of a query answer: neither reads as "nothing there".
        for (const nlohmann::json& fault :
             {nlohmann::json{{"op", c.selector}, {"status", 500}},
              nlohmann::json{{"op", c.selector},
                             {"status", 200},
                             {"body", "<html><body>Sign in</body></html>"},
                             {"content_type", "text/html"}}}) {
            server().clearFaults();
            server().addFault(fault);
            auto status = CheckIntegration(sw_, {});
            ASSERT_FALSE(status) << fault.dump();
            EXPECT_EQ(status.error().text, c.text) << fault.dump();
        }
    }
}

}  // namespace
}  // namespace orvella::installer
