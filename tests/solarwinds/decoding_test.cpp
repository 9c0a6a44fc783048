// Decoding the server's answers: what counts as a query answer or a created entity's URI, and
// which fields a bad member of a row empties.
#include <gtest/gtest.h>

#include <string>

#include "solarwinds/request.h"

namespace orvella::solarwinds::detail {
namespace {

TEST(DecodeQueryAnswer, OnlyAnObjectWithAResultsArrayIsAQueryAnswer) {
    for (const char* body :
         {"null", "[]", "\"text\"", "{}", "{\"results\":null}", "{\"results\":{}}",
          "{\"Results2\":[{}]}", "{\"results\":\"x\"}", "{\"Results\":[]}"}) {
        auto answer = ReadJsonValue(body);
        ASSERT_TRUE(answer) << body;
        EXPECT_FALSE(IsQueryAnswer(*answer)) << body;
        EXPECT_TRUE(DecodeAlerts(body).Results.empty()) << body;
    }
    for (const char* body : {"", "   ", "not json", "{", "<html></html>"}) {
        EXPECT_FALSE(ReadJsonValue(body)) << body;
    }
    for (const char* body : {"{\"results\":[]}", "{\"results\":[{}],\"totalRows\":1}"}) {
        auto answer = ReadJsonValue(body);
        ASSERT_TRUE(answer) << body;
        EXPECT_TRUE(IsQueryAnswer(*answer)) << body;
    }
}

TEST(DecodeQueryAnswer, ReadsOneValueAndIgnoresWhatFollows) {
    auto alerts = DecodeAlerts("{\"results\":[{\"AlertID\":4}]} trailing {garbage");
    ASSERT_EQ(alerts.Results.size(), 1u);
    EXPECT_EQ(alerts.Results[0].AlertID, 4);
}

TEST(DecodeQueryAnswer, WrongTypedMemberZeroesThatFieldOnly) {
    auto alerts = DecodeAlerts(
        R"({"results":[{"AlertID":"12"},{"AlertID":12},{"AlertID":1.5},{"AlertID":2.0},)"
        R"({"AlertID":9223372036854775808},{"AlertID":-9223372036854775808},{"AlertID":null},)"
        R"({"AlertID":true},{"Other":1},7,{"alertid":33}]})");
    std::vector<std::int64_t> ids;
    for (const auto& row : alerts.Results) ids.push_back(row.AlertID);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{0, 12, 0, 0, 0, INT64_MIN, 0, 0, 0, 0, 33}));
}

TEST(DecodeQueryAnswer, AssignmentRowKeepsItsOtherFieldsWhenOneIsWrong) {
    auto rows = DecodeActionAssignments(
        R"({"results":[{"ActionAssignmentID":"x","ActionID":5,"ParentID":7,"CategoryType":1},)"
        R"({"ActionAssignmentID":1,"ActionID":5,"ParentID":8,"CategoryType":"Reset","Extra":[1]}]})");
    ASSERT_EQ(rows.Results.size(), 2u);
    EXPECT_EQ(rows.Results[0].ActionAssignmentID, 0);
    EXPECT_EQ(rows.Results[0].ActionID, 5);
    EXPECT_EQ(rows.Results[0].ParentID, 7);
    EXPECT_EQ(rows.Results[0].CategoryType, "");
    EXPECT_EQ(rows.Results[1].ActionAssignmentID, 1);
    EXPECT_EQ(rows.Results[1].ParentID, 8);
    EXPECT_EQ(rows.Results[1].CategoryType, "Reset");
}

TEST(DecodeQueryAnswer, ActionUriIsReadFromTheUriMember) {
    auto actions = DecodeActions(
        R"({"results":[{"Uri":"swis://SW/Orion/Orion.Actions/ActionID=3"},{"Uri":5}]})");
    ASSERT_EQ(actions.Results.size(), 2u);
    EXPECT_EQ(actions.Results[0].URI, "swis://SW/Orion/Orion.Actions/ActionID=3");
    EXPECT_EQ(actions.Results[1].URI, "");
}

TEST(DecodeCreatedUri, OnlyAJsonStringHoldingASwisUriGivesText) {
    EXPECT_EQ(DecodeCreatedUri(R"("swis:\/\/SW\/Orion\/Orion.Actions\/ActionID=57")"),
              "swis://SW/Orion/Orion.Actions/ActionID=57");
    EXPECT_EQ(
        DecodeCreatedUri(R"("SWIS://SW/Orion/Orion.ActionsAssignments/ActionAssignmentID=1")"),
        "SWIS://SW/Orion/Orion.ActionsAssignments/ActionAssignmentID=1");
    for (const char* body :
         {"", "swis://SW/Orion/Orion.Actions/ActionID=57", "null", R"({"Uri":"swis://SW/A=5"})",
          "57", R"(["swis://SW/A=5"])", R"("ActionID=5")", R"("swis://")", R"(" swis://SW/A=5")",
          R"("https://SW/A=5")"}) {
        EXPECT_EQ(DecodeCreatedUri(body), "") << body;
    }
}

}  // namespace
}  // namespace orvella::solarwinds::detail
