// Reading an action's stored properties and comparing them with a run's settings.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "installer/action_check.h"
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
         }) {
        EXPECT_EQ(DriftMessage(drift), "Existing Orvella actions were installed with a different " +
                                           listed + "; run install --replace to replace them");
    }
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
