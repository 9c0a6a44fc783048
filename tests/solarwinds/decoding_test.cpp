// Decoding the server's answers: what counts as a query answer or a created entity's URI, and
// which fields a bad member of a row empties.
#include <gtest/gtest.h>

#include <string>

#include "solarwinds/request.h"

namespace orvella::solarwinds::detail {
namespace {

TEST(DecodeQueryAnswer, OnlyAnObjectWithAResultsArrayIsAQueryAnswer) {
    // The key "results" must be in lower case here, unlike the members of a row, which match in
    // any letter case. The last body has a good array first, but its repeated key ends with an
    // object, so the answer is refused.
    for (const char* body :
         {"null", "[]", "\"text\"", "{}", "{\"results\":null}", "{\"results\":{}}",
          "{\"Results2\":[{}]}", "{\"results\":\"x\"}", "{\"Results\":[]}", "", "   ", "not json",
          "{", "<html></html>", "{\"results\":[{\"AlertID\":1}]",
          "{\"results\":[{\"AlertID\":1}],\"results\":{}}"}) {
        EXPECT_FALSE(DecodeAlerts(body)) << body;
        EXPECT_FALSE(DecodeActionAssignments(body)) << body;
    }
    // The reverse of the repeated key above: the first value is a number, the last an array, and
    // the last one counts.
    for (const char* body : {"{\"results\":[]}", "{\"results\":[{}],\"totalRows\":1}",
                             "{\"results\":5,\"results\":[]}"}) {
        EXPECT_TRUE(DecodeAlerts(body)) << body;
    }
}

TEST(DecodeQueryAnswer, ReadsOneValueAndIgnoresWhatFollows) {
    // Only text after the complete value is ignored; an object that is never closed is refused in
    // the test above.
    auto alerts = DecodeAlerts("{\"results\":[{\"AlertID\":4}]} trailing {garbage");
    ASSERT_TRUE(alerts);
    ASSERT_EQ(alerts->Results.size(), 1u);
    EXPECT_EQ(alerts->Results[0].AlertID, 4);
}

// A repeated key counts once, with its last value, as in a document read whole.
TEST(DecodeQueryAnswer, TheLastOfRepeatedResultsCounts) {
    // The empty "results" nested under "other" is not the answer's own and changes nothing. The
    // later top-level array replaces the first one rather than adding to it, so one row remains,
    // and the same rule inside that row picks 4 over 3.
    auto alerts =
        DecodeAlerts(R"({"results":[{"AlertID":1},{"AlertID":2}],"other":[[{"results":[]}]],)"
                     R"("results":[{"AlertID":3,"AlertID":4}]})");
    ASSERT_TRUE(alerts);
    ASSERT_EQ(alerts->Results.size(), 1u);
    EXPECT_EQ(alerts->Results[0].AlertID, 4);
}

TEST(DecodeQueryAnswer, WrongTypedMemberZeroesThatFieldOnly) {
    // 2.0 gives 0 although its value is whole, because it is not written as an integer.
    // 9223372036854775808 is one more than INT64_MAX and gives 0, while the negative of the same
    // digits is INT64_MIN and fits. The bare 7 still takes up a row, so the eleven elements give
    // eleven ids in their order.
    auto alerts = DecodeAlerts(
        R"({"results":[{"AlertID":"12"},{"AlertID":12},{"AlertID":1.5},{"AlertID":2.0},)"
        R"({"AlertID":9223372036854775808},{"AlertID":-9223372036854775808},{"AlertID":null},)"
        R"({"AlertID":true},{"Other":1},7,{"alertid":33}]})");
    ASSERT_TRUE(alerts);
    std::vector<std::int64_t> ids;
    for (const auto& row : alerts->Results) ids.push_back(row.AlertID);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{0, 12, 0, 0, 0, INT64_MIN, 0, 0, 0, 0, 33}));
}

// A member is found by its exact key first, else by one in another letter case (the first in byte
// order), whatever order the row lists them in; a nested value is read as nothing, also where its
// insides look like a row.
TEST(DecodeQueryAnswer, MemberLookupPrefersTheExactKeyInAnyOrder) {
    struct Case {
        const char* row;
        std::int64_t id;
    };
    // Capitals come before small letters in byte order, so ALERTID wins over alertID and gives 6
    // in either order; repeated, its last value 7 counts. An exact key with a wrong type still
    // wins: [1] gives 0 and the 3 under "alertid" is not used instead. "AlertIDs" shows that a
    // longer key is no match.
    for (const auto& c :
         {Case{R"({"alertid":1,"AlertID":2})", 2}, Case{R"({"AlertID":2,"alertid":1})", 2},
          Case{R"({"alertID":5,"ALERTID":6})", 6}, Case{R"({"ALERTID":6,"alertID":5})", 6},
          Case{R"({"ALERTID":6,"alertID":5,"ALERTID":7})", 7},
          Case{R"({"AlertID":[1],"alertid":3})", 0}, Case{R"({"AlertID":{"AlertID":4}})", 0},
          Case{R"({"Extra":{"AlertID":9,"x":[{}]},"AlertID":1})", 1}, Case{R"([{"AlertID":9}])", 0},
          Case{R"({"AlertIDs":8})", 0}}) {
        auto alerts = DecodeAlerts(std::string(R"({"results":[)") + c.row + "]}");
        ASSERT_TRUE(alerts) << c.row;
        ASSERT_EQ(alerts->Results.size(), 1u) << c.row;
        EXPECT_EQ(alerts->Results[0].AlertID, c.id) << c.row;
    }
}

TEST(DecodeQueryAnswer, AssignmentRowKeepsItsOtherFieldsWhenOneIsWrong) {
    auto rows = DecodeActionAssignments(
        R"({"results":[{"ActionAssignmentID":"x","ActionID":5,"ParentID":7,"CategoryType":1},)"
        R"({"ActionAssignmentID":1,"ActionID":5,"ParentID":8,"CategoryType":"Reset","Extra":[1]}]})");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->Results.size(), 2u);
    // The wrong types cost the first row its assignment id and its category, which become 0 and an
    // empty text; its two good numbers survive.
    EXPECT_EQ(rows->Results[0].ActionAssignmentID, 0);
    EXPECT_EQ(rows->Results[0].ActionID, 5);
    EXPECT_EQ(rows->Results[0].ParentID, 7);
    EXPECT_EQ(rows->Results[0].CategoryType, "");
    EXPECT_EQ(rows->Results[1].ActionAssignmentID, 1);
    EXPECT_EQ(rows->Results[1].ParentID, 8);
    EXPECT_EQ(rows->Results[1].CategoryType, "Reset");
}

TEST(DecodeQueryAnswer, ActionUriIsReadFromTheUriMember) {
    auto actions = DecodeActions(
        R"({"results":[{"Uri":"swis://SW/Orion/Orion.Actions/ActionID=3"},{"Uri":5}]})");
    ASSERT_TRUE(actions);
    ASSERT_EQ(actions->Results.size(), 2u);
    EXPECT_EQ(actions->Results[0].URI, "swis://SW/Orion/Orion.Actions/ActionID=3");
    EXPECT_EQ(actions->Results[1].URI, "");
}

TEST(DecodeCreatedUri, OnlyAJsonStringHoldingASwisUriGivesText) {
    EXPECT_EQ(DecodeCreatedUri(R"("swis:\/\/SW\/Orion\/Orion.Actions\/ActionID=57")"),
              "swis://SW/Orion/Orion.Actions/ActionID=57");
    EXPECT_EQ(
        DecodeCreatedUri(R"("SWIS://SW/Orion/Orion.ActionsAssignments/ActionAssignmentID=1")"),
        "SWIS://SW/Orion/Orion.ActionsAssignments/ActionAssignmentID=1");
    // A refusal is reported as an empty text. The scheme must be the very start of the string, so
    // a leading space is refused, and something must follow it.
    for (const char* body :
         {"", "swis://SW/Orion/Orion.Actions/ActionID=57", "null", R"({"Uri":"swis://SW/A=5"})",
          "57", R"(["swis://SW/A=5"])", R"("ActionID=5")", R"("swis://")", R"(" swis://SW/A=5")",
          R"("https://SW/A=5")"}) {
        EXPECT_EQ(DecodeCreatedUri(body), "") << body;
    }
}

}  // namespace
}  // namespace orvella::solarwinds::detail
