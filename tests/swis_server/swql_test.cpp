/*
 * Checks the SWQL parser by the query structure it returns, and the reading, formatting and
 * comparison of times and values. Parsing concerns form only: no catalog is consulted, so
 * entities, columns and functions need not exist. A parsed query holds its selected items, the
 * entity, the conditions, the grouping and the order, with expressions that can nest inside one
 * another. A text that does not fit gives an error instead, which the tests print when a parse
 * fails unexpectedly.
 */
#include <gtest/gtest.h>

#include "swis-server/swql.h"

namespace orvella::swis {
namespace {

TEST(SwqlParse, ReadsColumnsEntityAndConditionsInAnyLetterCase) {
    // Keywords come in both letter cases and the commas are spaced unevenly, yet names must keep
    // the spelling they were written with.
    auto query = ParseSwql(
        "select ActionAssignmentID,ActionID , ParentID FROM Orion.ActionsAssignments "
        "where ActionID = 57 and CategoryType = 'Reset' AND ParentID = @parent");
    ASSERT_TRUE(query) << query.error();
    ASSERT_EQ(query->items.size(), 3u);
    EXPECT_EQ(query->items[1].expression.name, "ActionID");
    EXPECT_EQ(query->entity, "Orion.ActionsAssignments");
    ASSERT_EQ(query->where.size(), 3u);
    // The right side is a list because IN takes several values; a plain comparison fills just its
    // first place. An unquoted 57 becomes a number and a quoted value becomes text.
    EXPECT_EQ(query->where[0].right[0].literal, 57);
    EXPECT_EQ(query->where[1].right[0].literal, "Reset");
    EXPECT_EQ(query->where[2].right[0].kind, Expression::Kind::Parameter);
    // The name is kept without its @, which is how the caller's parameters are keyed. No value is
    // needed at this stage.
    EXPECT_EQ(query->where[2].right[0].name, "parent");
}

TEST(SwqlParse, StringLiteralKeepsSpacesAndDoubledQuotes) {
    auto query =
        ParseSwql("SELECT Uri FROM Orion.Actions WHERE Title = 'Send to Orvella - Trigger'");
    ASSERT_TRUE(query) << query.error();
    EXPECT_EQ(query->where[0].right[0].literal, "Send to Orvella - Trigger");
    // Two quotes in a row inside a literal stand for one and do not end it.
    auto quoted = ParseSwql("SELECT Uri FROM Orion.Actions WHERE Title = 'it''s'");
    ASSERT_TRUE(quoted) << quoted.error();
    EXPECT_EQ(quoted->where[0].right[0].literal, "it's");
}

TEST(SwqlParse, TopFunctionsAndAliasesGiveTheResultKeys) {
    auto query =
        ParseSwql("SELECT TOP 1 GETUTCDATE() as a1, Title AS t, ActionID FROM Orion.Engines");
    ASSERT_TRUE(query) << query.error();
    EXPECT_EQ(query->top, 1);
    ASSERT_EQ(query->items.size(), 3u);
    EXPECT_EQ(query->items[0].expression.kind, Expression::Kind::Call);
    // The key is the alias where there is one, and otherwise the column name.
    EXPECT_EQ(query->items[0].key, "a1");
    EXPECT_EQ(query->items[1].key, "t");
    EXPECT_EQ(query->items[2].key, "ActionID");
    auto star = ParseSwql("SELECT * FROM Orion.Actions");
    ASSERT_TRUE(star);
    EXPECT_TRUE(star->selectAll);
}

TEST(SwqlParse, ReadsComparisonsInListsFunctionsGroupingAndOrder) {
    auto query = ParseSwql(
        "SELECT ActionID, COUNT(AlertHistoryID) AS Runs, MAX(TimeStamp) AS Latest "
        "FROM Orion.AlertHistory WHERE EventType IN (5, 6) AND TimeStamp >= "
        "ADDHOUR(-24, GETUTCDATE()) AND ActionID <> 3 AND ActionID != 4 "
        "GROUP BY ActionID ORDER BY Runs DESC, ActionID");
    ASSERT_TRUE(query) << query.error();
    ASSERT_EQ(query->items.size(), 3u);
    EXPECT_EQ(query->items[0].key, "ActionID");
    EXPECT_EQ(query->items[1].key, "Runs");
    EXPECT_EQ(query->items[1].expression.arguments.at(0).name, "AlertHistoryID");
    ASSERT_EQ(query->where.size(), 4u);
    EXPECT_EQ(query->where[0].op, "IN");
    EXPECT_EQ(query->where[0].right.size(), 2u);
    EXPECT_EQ(query->where[1].op, ">=");
    const Expression& window = query->where[1].right.at(0);
    // A call keeps its source text next to its parsed arguments; that text serves as the result
    // key when no alias is given.
    EXPECT_EQ(window.text, "ADDHOUR(-24, GETUTCDATE())");
    // The minus sign is part of the number, not an operator.
    EXPECT_EQ(window.arguments.at(0).literal, -24);
    EXPECT_EQ(window.arguments.at(1).kind, Expression::Kind::Call);
    EXPECT_EQ(query->where[2].op, "<>");
    // Written as != in the query: both spellings come out as <>, so whoever evaluates the operator
    // has one case to handle.
    EXPECT_EQ(query->where[3].op, "<>");
    ASSERT_EQ(query->groupBy.size(), 1u);
    ASSERT_EQ(query->orderBy.size(), 2u);
    EXPECT_TRUE(query->orderBy[0].descending);
    // Ascending is the default when no direction is written.
    EXPECT_FALSE(query->orderBy[1].descending);
    // Without an alias an item is keyed by its text as written.
    auto count = ParseSwql("SELECT COUNT(*) FROM Orion.AlertHistory");
    ASSERT_TRUE(count) << count.error();
    EXPECT_EQ(count->items[0].key, "COUNT(*)");
}

TEST(SwqlTimes, ReadAndWrittenInTheServersForm) {
    auto time = SwqlTime("2024-05-01T10:20:30.1234567Z");
    ASSERT_TRUE(time);
    // Times hold six fractional digits, so the seventh is cut and not rounded: .1234567 gives
    // .123456, where rounding would give .123457.
    EXPECT_EQ(FormatSwqlTime(*time), "2024-05-01T10:20:30.123456Z");
    // A space may replace the T, and a time without Z is read as UTC.
    EXPECT_EQ(SwqlTime("2024-05-01 10:20:30"), SwqlTime("2024-05-01T10:20:30.000Z"));
    // A date alone, a month 13, an offset other than Z, a word, and a day that February lacks even
    // in a leap year.
    for (const char* bad : {"2024-05-01", "2024-13-01T10:20:30Z", "2024-05-01T10:20:30+02:00",
                            "yesterday", "2024-02-30T00:00:00Z"}) {
        EXPECT_FALSE(SwqlTime(bad)) << bad;
    }
    // Times compare as times, not as text: a fraction is later than none.
    EXPECT_GT(SwqlCompare("2024-05-01T10:20:30.5Z", "2024-05-01T10:20:30Z").value(), 0);
    // As text the order would be reversed, because a space sorts before T; as times, nine o'clock
    // comes before ten.
    EXPECT_LT(SwqlCompare("2024-05-01T09:00:00Z", "2024-05-01 10:00:00").value(), 0);
    EXPECT_EQ(SwqlCompare("abc", "ABC"), 0);
    // A word and a number have no order, so the result is empty rather than unequal. The same goes
    // for null.
    EXPECT_FALSE(SwqlCompare("abc", 3));
    EXPECT_FALSE(SwqlCompare(nullptr, 3));
}

TEST(SwqlParse, RejectsWhatTheSubsetDoesNotCover) {
    // Most of these lack a piece: a column list, FROM, a closing quote or parenthesis, the list
    // after IN, BY, or a parameter's name. OR is refused because the conditions form a plain list
    // that must hold together, with no place for alternatives.
    for (const char* text : {
             "",
             "SELECT FROM Orion.Actions",
             "SELECT Uri Orion.Actions",
             "SELECT Uri FROM",
             "SELECT Uri FROM Orion.Actions WHERE",
             "SELECT Uri FROM Orion.Actions WHERE Title = 'open",
             "SELECT Uri FROM Orion.Actions WHERE Title 3",
             "SELECT Uri FROM Orion.Actions WHERE ActionID IN 1",
             "SELECT Uri FROM Orion.Actions WHERE ActionID IN (1, 2",
             "SELECT COUNT(ActionID FROM Orion.Actions",
             "SELECT Uri FROM Orion.Actions GROUP Title",
             "SELECT Uri FROM Orion.Actions ORDER Title",
             "SELECT Uri FROM Orion.Actions ORDER BY Title UP",
             "SELECT Uri FROM Orion.Actions WHERE Title = 1 OR ActionID = 2",
             "SELECT Uri FROM Orion.Actions WHERE Title = @",
             "DELETE FROM Orion.Actions",
         }) {
        EXPECT_FALSE(ParseSwql(text)) << text;
    }
}

}  // namespace
}  // namespace orvella::swis
