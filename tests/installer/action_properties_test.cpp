// What the two actions are made of: the body the server will post, its escaped form, the URL.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <ostream>
#include <set>
#include <string>

#include "installer/alert_actions.h"
#include "installer/assignments.h"
#include "solarwinds/client.h"

namespace orvella::installer {
namespace {

using solarwinds::JsonStringContent;

// The keys a trigger body must have, compared as a set, so their order in the body does not count.
// A reset body has one more, "reset", which the tests add to a copy.
const std::set<std::string> kTriggerKeys{
    "app_key",      "status",          "alert",       "host",
    "object",       "object_type",     "description", "solarwinds_url",
    "acknowledged", "acknowledged_by", "timestamp",   "solarwinds_object_id"};

// The lengths pin the whole text, so a changed space, comma or macro shows here. The reset member
// adds 15 raw characters (a comma, a line end and "reset": true); escaping adds one for the line
// end and one for each of two quotes, which makes 18, from 800 to 818.
TEST(RequestBody, EscapedFormHasTheKnownLengthWithTheAppKeyPlaceholder) {
    EXPECT_EQ(JsonStringContent(RequestBody("%s", false)).size(), 800u);
    EXPECT_EQ(JsonStringContent(RequestBody("%s", true)).size(), 818u);
}

TEST(RequestBody, LayoutIsOneMemberPerLineWithoutIndentation) {
    std::string body = RequestBody("KEY", true);
    EXPECT_TRUE(
        body.starts_with("{\n\"app_key\": \"KEY\",\n\"status\": \"${N=Alerting;M=Severity}\",\n"));
    EXPECT_TRUE(body.ends_with(
        ",\n\"solarwinds_object_id\": \"${N=Alerting;M=AlertObjectID}\",\n\"reset\": true\n}"));
    EXPECT_NE(
        body.find("\"host\": \"${N=SWQL;M=SELECT TOP 1 RelatedNodeCaption FROM "
                  "Orion.AlertObjects WHERE AlertObjectID = ${N=Alerting;M=AlertObjectID} }\""),
        std::string::npos);
    // A trigger body leaves the member out altogether; it does not carry it as false.
    EXPECT_FALSE(RequestBody("KEY", false).contains("reset"));
}

// What the server stores: the property value read back as a JSON string, which is the body.
nlohmann::json storedBodyJson(const std::string& appKey, bool reset) {
    // Two layers of escaping: the inner one keeps the app key inside its string in the body, the
    // outer one makes the whole body fit inside the JSON string of the property value.
    std::string propertyValue = JsonStringContent(RequestBody(JsonStringContent(appKey), reset));
    // Putting the quotes back makes a string literal, and parsing it takes off the outer layer.
    // The second parse reads the body itself; either parse throws on malformed JSON, which fails
    // the test.
    auto body = nlohmann::json::parse("\"" + propertyValue + "\"").get<std::string>();
    return nlohmann::json::parse(body);
}

std::set<std::string> keysOf(const nlohmann::json& object) {
    std::set<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.insert(key);
    return keys;
}

TEST(RequestBody, DecodesTwiceIntoExactlyTheTableKeys) {
    auto trigger = storedBodyJson("0123-abcd", false);
    EXPECT_EQ(keysOf(trigger), kTriggerKeys);
    EXPECT_EQ(trigger["app_key"], "0123-abcd");
    // The macro comes through both decodings as plain text, for the server to fill in when the
    // alert fires.
    EXPECT_EQ(trigger["timestamp"], "${N=SWQL;M=SELECT GETUTCDATE() as a1 FROM Orion.Engines}");

    auto reset = storedBodyJson("0123-abcd", true);
    auto resetKeys = kTriggerKeys;
    resetKeys.insert("reset");
    EXPECT_EQ(keysOf(reset), resetKeys);
    EXPECT_EQ(reset["reset"], true);
}

TEST(RequestBody, AnAppKeyWithQuotesAndBackslashesStaysOneMember) {
    // Put in unescaped, the quote before the comma would end the app key and "admin" would become
    // a member of its own. Escaped, the whole text reads back as the key's value.
    auto body = storedBodyJson("k\"ey\\\n\",\"admin\": true", false);
    EXPECT_EQ(body["app_key"], "k\"ey\\\n\",\"admin\": true");
    EXPECT_EQ(keysOf(body), kTriggerKeys);
}

TEST(RequestUrl, TokenIsPercentEncodedAsAQueryValue) {
    EXPECT_EQ(RequestUrl("https://o.test/oim", "aZ09-._~"),
              "https://o.test/oim/solarwinds/alerts?access_token=aZ09-._~");
    // A blank becomes %20 and a plus sign %2B, so neither can be taken for the other. The é is
    // encoded per UTF-8 byte, as C3 and A9.
    EXPECT_EQ(RequestUrl("", "a&b=c d/+%é"),
              "/solarwinds/alerts?access_token=a%26b%3Dc%20d%2F%2B%25%C3%A9");
}

std::string urlProperty(const std::string& apiUrl, bool reset) {
    // Relies on the URL being the last property, which the order test below pins.
    return ActionProperties({.APIToken = "T", .OrvellaApiUrl = apiUrl}, reset).back().value;
}

// Both actions send to one endpoint: the API URL without the blanks and line ends around it and
// without one trailing slash, whatever the action.
TEST(ActionProperties, BothActionsSendToTheNormalisedEndpoint) {
    // Two slashes lose just one, so the path keeps a double slash. In the case with CR LF the
    // slash is last only once the line end is gone, so trimming has to come first.
    const std::pair<std::string, std::string> cases[] = {
        {"https://o.test/oim", "https://o.test/oim/solarwinds/alerts?access_token=T"},
        {"https://o.test/oim/", "https://o.test/oim/solarwinds/alerts?access_token=T"},
        {"https://o.test/oim//", "https://o.test/oim//solarwinds/alerts?access_token=T"},
        {" https://o.test/oim/\r\n", "https://o.test/oim/solarwinds/alerts?access_token=T"},
        {"", "/solarwinds/alerts?access_token=T"},
    };
    for (const auto& [apiUrl, url] : cases) {
        for (bool reset : {false, true}) EXPECT_EQ(urlProperty(apiUrl, reset), url) << apiUrl;
    }
}

TEST(ActionProperties, SixInOrderWithTheServersVocabulary) {
    auto properties = ActionProperties({.AppKey = "K"}, false);
    // Stops the test here on another size, because the indexes 2 and 5 below need all six.
    ASSERT_EQ(properties.size(), 6u);
    std::vector<std::pair<std::string, std::string>> fixed;
    for (const auto& property : properties) {
        if (property.name != "HttpRequestBody" && property.name != "HttpRequestUrl") {
            fixed.emplace_back(property.name, property.value);
        }
    }
    EXPECT_EQ(properties[2].name, "HttpRequestBody");
    EXPECT_EQ(properties[2].value, RequestBody("K", false));  // raw: the client escapes it once
    EXPECT_EQ(properties[5].name, "HttpRequestUrl");
    EXPECT_EQ(fixed,
              (std::vector<std::pair<std::string, std::string>>{{"executionIfAknowledge", "True"},
                                                                {"executionRepeatTimeSpan", "0"},
                                                                {"ContentType", "application/json"},
                                                                {"HttpRequestMethod", "2"}}));
}

struct AssignedCase {
    std::int64_t actionId;
    std::int64_t parentId;
    bool reset;
    bool assigned;
};

// GoogleTest finds this by its name and argument type and uses it to describe a failing case;
// without it the struct would be printed as raw bytes.
void PrintTo(const AssignedCase& c, std::ostream* out) {
    *out << "action " << c.actionId << " alert " << c.parentId << (c.reset ? " Reset" : " Trigger");
}

class IsActionAssigned : public ::testing::TestWithParam<AssignedCase> {};

// An assignment of another environment type never runs when its alert fires: it is no assignment.
TEST_P(IsActionAssigned, MatchesActionParentExactCategoryAndTheAlertingEnvironment) {
    // Columns are row id, action, parent alert, category and environment. Rows 3 and 5 miss the
    // category by letter case and by a trailing blank, rows 6 and 7 miss the environment, and row
    // 4 belongs to action 6.
    solarwinds::GetActionAssignmentsResponse rows{{
        {1, 5, 10, "Trigger", "Alerting"},
        {2, 5, 11, "Reset", "Alerting"},
        {3, 5, 12, "trigger", "Alerting"},
        {4, 6, 13, "Trigger", "Alerting"},
        {5, 5, 14, "Trigger ", "Alerting"},
        {6, 5, 15, "Trigger", "Reporting"},
        {7, 5, 16, "Trigger", "alerting"},
    }};
    const auto& c = GetParam();
    EXPECT_EQ(isActionAssigned(c.actionId, c.parentId, c.reset, rows), c.assigned);
}

// Alert 13 is asked for twice: action 5 has no row there, action 6 has. Alert 99 has no row at
// all.
INSTANTIATE_TEST_SUITE_P(
    Rows, IsActionAssigned,
    ::testing::Values(AssignedCase{5, 10, false, true}, AssignedCase{5, 10, true, false},
                      AssignedCase{5, 11, true, true}, AssignedCase{5, 11, false, false},
                      AssignedCase{5, 12, false, false}, AssignedCase{5, 13, false, false},
                      AssignedCase{6, 13, false, true}, AssignedCase{5, 14, false, false},
                      AssignedCase{5, 15, false, false}, AssignedCase{5, 16, false, false},
                      AssignedCase{5, 99, false, false}));

TEST(IsActionAssigned, EmptyListHasNothing) {
    EXPECT_FALSE(isActionAssigned(1, 1, false, {}));
}

}  // namespace
}  // namespace orvella::installer
