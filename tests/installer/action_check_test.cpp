// Reading an action's stored properties and comparing them with a run's settings.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "installer/action_check.h"
#include "installer/alert_actions.h"
#include "installer/endpoint.h"
#include "installer/summary.h"
#include "workflow_fixture.h"

namespace orvella::installer {
namespace {

using solarwinds::ActionPropertyRow;

constexpr const char* kUrl = "https://o.test/oim/solarwinds/alerts?access_token=t%26k%2Fn";
constexpr const char* kResetUrlStored =
    "https://o.test/oim//solarwinds/alerts?access_token=t%26k%2Fn";

std::vector<ActionPropertyRow> rows(const std::string& appKey, const std::string& url, bool reset) {
    std::vector<ActionPropertyRow> result;
    for (const auto& [name, value] : storedProperties(appKey, url, reset)) {
        result.push_back(
            {name, value, "swis://h/Orion/Orion.ActionsProperties/ActionID=1," + name});
    }
    return result;
}

// The settings the rows above were made with: the API URL as the user gave it, with its slash.
ExpectedSettings made() {
    return {"key-1", "t&k/n", "https://o.test/oim/"};
}

TEST(ReadActionContents, ThisToolsActionGivesItsSettingsBack) {
    for (bool reset : {false, true}) {
        auto contents =
            ReadActionContents(rows("key-1", reset ? kResetUrlStored : kUrl, reset), reset);
        EXPECT_TRUE(contents.missing.empty());
        EXPECT_TRUE(contents.duplicated.empty());
        EXPECT_EQ(contents.appKey, "key-1");
        EXPECT_EQ(contents.token, "t&k/n");
        EXPECT_EQ(contents.endpoint, reset ? "https://o.test/oim/" : "https://o.test/oim");
        EXPECT_FALSE(contents.urlLineEnds || contents.bodyLineEnds);
        EXPECT_EQ(CompareAction(contents, made(), reset), SettingsDrift{});
    }
}

TEST(ReadActionContents, MissingAndRepeatedPropertiesAreNamed) {
    auto stored = rows("key-1", kUrl, false);
    stored.erase(stored.begin() + 5);  // HttpRequestUrl
    stored.erase(stored.begin() + 3);  // ContentType
    stored.push_back({"contenttype", "text/plain", "swis://h/x"});
    stored.push_back({"HttpRequestMethod", "1", "swis://h/y"});
    auto contents = ReadActionContents(stored, false);
    EXPECT_EQ(contents.missing, (std::vector<std::string>{"HttpRequestUrl"}));
    EXPECT_EQ(contents.duplicated, (std::vector<std::string>{"HttpRequestMethod"}));
    EXPECT_FALSE(contents.url);
    // What is missing is written from the run's settings: it differs from nothing.
    EXPECT_FALSE(CompareAction(contents, {"key-1", "other", "https://x.test"}, false).Any());
}

struct CompareCase {
    const char* name;
    std::string appKey;
    std::string url;
    std::string body;  // empty: this tool's body for appKey
    ExpectedSettings expected;
    SettingsDrift drift;
};

void PrintTo(const CompareCase& c, std::ostream* out) {
    *out << c.name;
}

class CompareActionTable : public ::testing::TestWithParam<CompareCase> {};

TEST_P(CompareActionTable, SaysWhichSettingDiffers) {
    const CompareCase& c = GetParam();
    auto stored = rows(c.appKey, c.url, false);
    if (!c.body.empty()) stored[2].PropertyValue = c.body;
    EXPECT_EQ(CompareAction(ReadActionContents(stored, false), c.expected, false), c.drift);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompareActionTable,
    ::testing::Values(
        CompareCase{"AppKey", "key-0", kUrl, "", made(), {.appKey = true}},
        CompareCase{"Token",
                    "key-1",
                    "https://o.test/oim/solarwinds/alerts?access_token=other",
                    "",
                    made(),
                    {.token = true}},
        CompareCase{"Endpoint",
                    "key-1",
                    "https://o.test/v2/solarwinds/alerts?access_token=t%26k%2Fn",
                    "",
                    made(),
                    {.endpoint = true}},
        // Only what is given is compared: `status` may know no app key at all.
        CompareCase{
            "NothingGiven", "key-0", "https://a.test/solarwinds/alerts?access_token=x", "", {}, {}},
        CompareCase{
            "ForeignUrl", "key-1", "https://o.test/hook?token=t", "", made(), {.url = true}},
        CompareCase{"TokenNotEncodedAsThisToolDoes",
                    "key-1",
                    "https://o.test/oim/solarwinds/alerts?access_token=t&k/n",
                    "",
                    made(),
                    {.url = true}},
        CompareCase{"BodyEditedBeyondTheKey",
                    "key-1",
                    kUrl,
                    R"({"app_key": "key-1", "alert": "${N=Alerting;M=AlertMessage}"})",
                    made(),
                    {.body = true}},
        CompareCase{"BodyNotJson", "key-1", kUrl, "app_key=key-1", {}, {.body = true}},
        // The reset action's body on the trigger action is not the trigger's body.
        CompareCase{"ResetBodyOnTrigger",
                    "key-1",
                    kUrl,
                    storedBody("key-1", true),
                    made(),
                    {.body = true}}),
    [](const auto& param) { return std::string(param.param.name); });

// Endpoints compare in their normal form: blanks and line ends around them, one trailing slash,
// and the letter case of scheme and host make no difference; the path's case does.
TEST(CompareAction, EndpointsCompareInTheirNormalForm) {
    struct Case {
        std::string stored;  // the endpoint part of the stored URL
        std::string given;
        bool differs;
    };
    for (const auto& c : {
             Case{"https://o.test/oim", "https://o.test/oim/", false},
             Case{"https://o.test/oim/", "https://o.test/oim", false},
             Case{"HTTPS://O.Test/oim", " https://o.test/oim/\r\n", false},
             Case{"https://User@o.test/oim", "https://User@O.TEST/oim", false},
             Case{"https://o.test/OIM", "https://o.test/oim", true},
             Case{"https://user@o.test/oim", "https://User@o.test/oim", true},
             Case{"https://o.test/oim//", "https://o.test/oim", true},
             Case{"http://o.test/oim", "https://o.test/oim", true},
         }) {
        auto stored = rows("key-1", c.stored + "/solarwinds/alerts?access_token=t%26k%2Fn", false);
        auto drift =
            CompareAction(ReadActionContents(stored, false), {"key-1", "t&k/n", c.given}, false);
        EXPECT_EQ(drift, SettingsDrift{.endpoint = c.differs}) << c.stored << " / " << c.given;
    }
}

// Nothing can be sent to a URL without a scheme or a host; user information is never part of
// what is shown.
TEST(EndpointOf, NeedsSchemeAndHostAndDropsUserInformation) {
    struct Case {
        std::string url;
        std::optional<std::string> shown;  // scheme://host+path
    };
    for (const auto& c : {
             Case{"https://o.test:8443/oim/solarwinds/alerts?access_token=x",
                  "https://o.test:8443/oim/solarwinds/alerts"},
             Case{"http://ops:secret@o.test/a#frag", "http://o.test/a"},
             Case{"/solarwinds/alerts?access_token=x", std::nullopt},
             Case{"https:///solarwinds/alerts", std::nullopt},
             Case{"https://user@/solarwinds/alerts", std::nullopt},
             Case{"https://:443/solarwinds/alerts", std::nullopt},
             Case{"://o.test/a", std::nullopt},
         }) {
        auto endpoint = EndpointOf(c.url);
        std::optional<std::string> shown;
        if (endpoint) shown = endpoint->scheme + "://" + endpoint->host + endpoint->path;
        EXPECT_EQ(shown, c.shown) << c.url;
    }
}

// A URL or body that is this tool's but for CR LF line ends (an edit saved in the server's
// console) carries the same settings: no drift, but not as this tool writes it.
TEST(ReadActionContents, LineEndsAloneAreNoDrift) {
    for (bool reset : {false, true}) {
        auto stored = rows("key-1", kUrl, reset);
        std::string body = storedBody("key-1", reset);
        std::string crlf;
        for (char c : body) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        stored[2].PropertyValue = crlf + "\r\n";
        stored[5].PropertyValue = std::string(kUrl) + "\r\n";
        auto contents = ReadActionContents(stored, reset);
        EXPECT_TRUE(contents.urlLineEnds);
        EXPECT_TRUE(contents.bodyLineEnds);
        EXPECT_EQ(contents.appKey, "key-1");
        EXPECT_EQ(contents.token, "t&k/n");
        EXPECT_EQ(CompareAction(contents, made(), reset), SettingsDrift{});
    }
}

// The judge: an action as install writes it delivers; each of these faults alone makes it not.
struct JudgeCase {
    const char* name;
    std::function<void(ActionReading&)> spoil;
    std::vector<std::string> problems;  // after the title; none: it still delivers
};

void PrintTo(const JudgeCase& c, std::ostream* out) {
    *out << c.name;
}

ActionReading deliveringReading() {
    ActionReading reading;
    reading.actionId = 1;
    reading.actionType = "SendHttpRequest";
    reading.enabled = true;
    reading.properties = rows("key-1", kUrl, false);
    for (std::int64_t alert : {1, 2}) {
        reading.assignments.push_back({alert * 10, 1, alert, "Trigger", "Alerting"});
    }
    return reading;
}

ActionPropertyRow& property(ActionReading& reading, std::string_view name) {
    for (auto& row : reading.properties) {
        if (row.PropertyName == name) return row;
    }
    throw std::logic_error("no such property");
}

// A spoiling that stores `url` as the request URL.
std::function<void(ActionReading&)> storedUrl(std::string url) {
    return [url](ActionReading& r) { property(r, "HttpRequestUrl").PropertyValue = url; };
}

class JudgeActionTable : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(JudgeActionTable, OneFaultIsOneProblem) {
    const JudgeCase& c = GetParam();
    ActionReading reading = deliveringReading();
    c.spoil(reading);
    auto verdict = JudgeAction(reading, false, made(), {{1, "a"}, {2, "b"}});
    std::vector<std::string> expected;
    for (const auto& problem : c.problems) expected.push_back("T " + problem);
    EXPECT_EQ(verdict.Problems("T"), expected);
    EXPECT_EQ(verdict.Delivers(), c.problems.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JudgeActionTable,
    ::testing::Values(
        JudgeCase{"AsInstalled", [](ActionReading&) {}, {}},
        JudgeCase{
            "TypeInAnotherCase", [](ActionReading& r) { r.actionType = "sendhttprequest"; }, {}},
        JudgeCase{"Disabled", [](ActionReading& r) { r.enabled = false; }, {"is disabled"}},
        JudgeCase{"AnotherType",
                  [](ActionReading& r) { r.actionType = "Email"; },
                  {"is not an HTTP request action (its type is \"Email\")"}},
        JudgeCase{
            "AcknowledgedAlertsSkipped",
            [](ActionReading& r) { property(r, "executionIfAknowledge").PropertyValue = "False"; },
            {"has properties this tool does not write: executionIfAknowledge"}},
        JudgeCase{
            "Repeated",
            [](ActionReading& r) { property(r, "executionRepeatTimeSpan").PropertyValue = "60"; },
            {"has properties this tool does not write: executionRepeatTimeSpan"}},
        JudgeCase{"ContentType",
                  [](ActionReading& r) { property(r, "ContentType").PropertyValue = "text/plain"; },
                  {"has properties this tool does not write: ContentType"}},
        JudgeCase{"MethodGet",
                  [](ActionReading& r) { property(r, "HttpRequestMethod").PropertyValue = "1"; },
                  {"has properties this tool does not write: HttpRequestMethod"}},
        JudgeCase{"FixedValueUnderANameInAnotherCase",
                  [](ActionReading& r) {
                      auto& row = property(r, "ContentType");
                      row.PropertyName = "contenttype";
                      row.PropertyValue = "text/xml";
                  },
                  {"has properties this tool does not write: ContentType"}},
        JudgeCase{"AssignmentOutsideTheAlertingEnvironment",
                  [](ActionReading& r) { r.assignments[1].EnvironmentType = "Reporting"; },
                  {"is assigned to 1 of 2 alert definitions"}},
        JudgeCase{
            "UrlWithoutSchemeOrHost",
            storedUrl("/solarwinds/alerts?access_token=t%26k%2Fn"),
            {"sends to a URL without a scheme or host", "was installed with a different API URL"}},
        JudgeCase{
            "UrlToAHostWithABlank",
            storedUrl("https://o.test /oim/solarwinds/alerts?access_token=t%26k%2Fn"),
            {"sends to a URL whose host is not valid", "was installed with a different API URL"}},
        JudgeCase{
            "UrlToTheHostDash",
            storedUrl("https://-:8443/oim/solarwinds/alerts?access_token=t%26k%2Fn"),
            {"sends to a URL whose host is not valid", "was installed with a different API URL"}},
        JudgeCase{"UrlOfAnotherScheme",
                  storedUrl("ftp://o.test/oim/solarwinds/alerts?access_token=t%26k%2Fn"),
                  {"sends to a URL whose scheme is not http or https",
                   "was installed with a different API URL"}},
        JudgeCase{"EmptyAccessToken",
                  storedUrl("https://o.test/oim/solarwinds/alerts?access_token="),
                  {"sends an empty access token", "was installed with a different API token"}},
        JudgeCase{"EmptyAppKey",
                  [](ActionReading& r) {
                      property(r, "HttpRequestBody").PropertyValue = RequestBody("", false);
                  },
                  {"sends an empty app key", "was installed with a different app key"}},
        JudgeCase{"UrlLineEnds",
                  [](ActionReading& r) { property(r, "HttpRequestUrl").PropertyValue += "\r\n"; },
                  {"has line ends in its request URL"}},
        JudgeCase{"AnotherActionsAssignment",
                  [](ActionReading& r) { r.assignments[0].ActionID = 2; },
                  {"is assigned to 1 of 2 alert definitions"}}),
    [](const auto& param) { return std::string(param.param.name); });

// Twice is tidiness, not delivery: a repeated property or an assignment made twice is a problem
// for `status`, yet the action delivers, so an install running beside another one (which removes
// its own twins a moment later) is not failed by them.
TEST(JudgeAction, DuplicatesAreProblemsOfAnActionThatDelivers) {
    ActionReading reading = deliveringReading();
    reading.assignments.push_back({30, 1, 2, "Trigger", "Alerting"});
    reading.properties.push_back({"ContentType", "application/json", "swis://h/x"});
    auto verdict = JudgeAction(reading, false, made(), {{1, "a"}, {2, "b"}});
    EXPECT_EQ(verdict.Problems("T"),
              (std::vector<std::string>{"T has properties more than once: ContentType",
                                        "T is assigned more than once to 1 alert definition"}));
    EXPECT_EQ(verdict.DeliveryProblems("T"), std::vector<std::string>{});
    EXPECT_TRUE(verdict.Delivers());
}

TEST(DriftMessage, NamesWhatDiffersInOneSentence) {
    struct Case {
        SettingsDrift drift;
        std::string listed;
    };
    for (const auto& [drift, listed] : {
             Case{{.appKey = true}, "app key"},
             Case{{.appKey = true, .token = true}, "app key and API token"},
             Case{{.token = true, .endpoint = true, .body = true},
                  "API token, API URL and request body"},
             Case{{.url = true}, "request URL"},
             Case{{.actionType = true}, "action type"},
         }) {
        EXPECT_EQ(DriftMessage(drift), "Existing Orvella actions were installed with a different " +
                                           listed + "; run install --replace to replace them");
    }
}

// An install compares an empty setting as the value its actions are written with; `status`
// compares only the settings given.
TEST(ExpectedFrom, AnEmptySettingIsComparedOrLeftOutAsTheCallerSays) {
    const OrvellaTarget target{.AppKey = "", .APIToken = "T", .OrvellaApiUrl = ""};
    ExpectedSettings install = ExpectedFrom(target, EmptySetting::Compared);
    EXPECT_EQ(install.appKey, std::optional<std::string>(""));
    EXPECT_EQ(install.token, std::optional<std::string>("T"));
    EXPECT_EQ(install.apiUrl, std::optional<std::string>(""));
    ExpectedSettings status = ExpectedFrom(target, EmptySetting::NotGiven);
    EXPECT_EQ(status.appKey, std::nullopt);
    EXPECT_EQ(status.token, std::optional<std::string>("T"));
    EXPECT_EQ(status.apiUrl, std::nullopt);
}

TEST(FormatSummary, ListsTheCountsThatAreNotZero) {
    using std::chrono::milliseconds;
    EXPECT_EQ(FormatSummary({.actionsCreated = 2,
                             .propertiesCreated = 12,
                             .assignmentsCreated = 40,
                             .elapsed = milliseconds(1234)}),
              "Summary: actions 2 created; properties 12 created; assignments 40 created; 1.2 s");
    EXPECT_EQ(FormatSummary({.actionsReused = 1,
                             .actionsRepaired = 1,
                             .actionsRemoved = 3,
                             .propertiesRemoved = 1,
                             .assignmentsRemoved = 2,
                             .assignmentsPresent = 20000,
                             .elapsed = milliseconds(60)}),
              "Summary: actions 1 reused, 1 repaired, 3 removed; properties 1 removed; "
              "assignments 2 removed, 20000 already present; 0.1 s");
    EXPECT_EQ(FormatSummary({}), "Summary: no changes; 0.0 s");
}

}  // namespace
}  // namespace orvella::installer
