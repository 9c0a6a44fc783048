#include <gtest/gtest.h>

#include "swis-server/swql.h"

namespace orvella::swis {
namespace {

TEST(SwqlParse, ReadsColumnsEntityAndConditionsInAnyLetterCase) {
    auto query = ParseSwql(
        "select ActionAssignmentID,ActionID , ParentID FROM Orion.ActionsAssignments "
        "where ActionID = 57 and CategoryType = 'Reset' AND ParentID = @parent");
    ASSERT_TRUE(query) << query.error();
    ASSERT_EQ(query->items.size(), 3u);
    EXPECT_EQ(query->items[1].name, "ActionID");
    EXPECT_EQ(query->entity, "Orion.ActionsAssignments");
    ASSERT_EQ(query->where.size(), 3u);
    EXPECT_EQ(query->where[0].literal, 57);
    EXPECT_EQ(query->where[1].literal, "Reset");
    EXPECT_EQ(query->where[2].parameter, "parent");
}

TEST(SwqlParse, StringLiteralKeepsSpacesAndDoubledQuotes) {
    auto query =
        ParseSwql("SELECT Uri FROM Orion.Actions WHERE Title = 'Send to Orvella - Trigger'");
    ASSERT_TRUE(query) << query.error();
    EXPECT_EQ(query->where[0].literal, "Send to Orvella - Trigger");
    auto quoted = ParseSwql("SELECT Uri FROM Orion.Actions WHERE Title = 'it''s'");
    ASSERT_TRUE(quoted) << quoted.error();
    EXPECT_EQ(quoted->where[0].literal, "it's");
}

TEST(SwqlParse, TopFunctionsAndAliasesGiveTheResultKeys) {
    auto query =
        ParseSwql("SELECT TOP 1 GETUTCDATE() as a1, Title AS t, ActionID FROM Orion.Engines");
    ASSERT_TRUE(query) << query.error();
    EXPECT_EQ(query->top, 1);
    ASSERT_EQ(query->items.size(), 3u);
    EXPECT_TRUE(query->items[0].isFunction);
    EXPECT_EQ(query->items[0].key, "a1");
    EXPECT_EQ(query->items[1].key, "t");
    EXPECT_EQ(query->items[2].key, "ActionID");
    auto star = ParseSwql("SELECT * FROM Orion.Actions");
    ASSERT_TRUE(star);
    EXPECT_TRUE(star->selectAll);
}

TEST(SwqlParse, RejectsWhatTheSubsetDoesNotCover) {
    for (const char* text : {
             "",
             "SELECT FROM Orion.Actions",
             "SELECT Uri Orion.Actions",
             "SELECT Uri FROM",
             "SELECT Uri FROM Orion.Actions WHERE",
             "SELECT Uri FROM Orion.Actions WHERE Title = 'open",
             "SELECT Uri FROM Orion.Actions WHERE Title > 3",
             "SELECT Uri FROM Orion.Actions WHERE Title = 1 OR ActionID = 2",
             "SELECT Uri FROM Orion.Actions ORDER BY Title",
             "SELECT Uri FROM Orion.Actions WHERE Title = @",
             "DELETE FROM Orion.Actions",
         }) {
        EXPECT_FALSE(ParseSwql(text)) << text;
    }
}

}  // namespace
}  // namespace orvella::swis
