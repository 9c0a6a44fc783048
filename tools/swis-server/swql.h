// The subset of SWQL the stand-in server understands:
//
//   SELECT [TOP n] (* | item [, item ...]) FROM <entity>
//          [WHERE <condition> [AND <condition> ...]]
//          [GROUP BY <expression> [, ...]]
//          [ORDER BY <expression> [ASC | DESC] [, ...]]
//
// where an item is an expression optionally followed by AS <alias>; an expression is a column
// name, a number, a single-quoted string ('' stands for one quote), an @parameter, or a function
// call such as GETUTCDATE(), ADDHOUR(-24, GETUTCDATE()) or COUNT(AlertHistoryID); a condition is
// `<expression> <op> <expression>` with op one of = <> != < <= > >=, or `<expression> IN (...)`.
// Keywords, entity, column and function names are case-insensitive. Parsing is pure: entities,
// columns and functions are resolved when the query runs (swis_catalog.h).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvella::swis {

struct Expression {
    enum class Kind { Column, Literal, Parameter, Call };
    Kind kind = Kind::Column;
    std::string name;                   // column, parameter (without "@") or function name
    nlohmann::json literal;             // number or string, for a literal
    std::vector<Expression> arguments;  // for a call; COUNT(*) has a column named "*"
    std::string text;                   // as written, spaces inside kept
};

struct SelectItem {
    Expression expression;
    std::string key;  // the key of this item in each result row: the alias, or the text as written
};

struct Condition {
    Expression left;
    std::string op;                 // "=", "<>", "<", "<=", ">", ">=" or "IN" ("!=" reads "<>")
    std::vector<Expression> right;  // one operand, or the IN list
};

struct OrderItem {
    Expression expression;
    bool descending = false;
};

struct SwqlQuery {
    bool selectAll = false;
    std::vector<SelectItem> items;
    std::optional<std::int64_t> top;
    std::string entity;
    std::vector<Condition> where;
    std::vector<Expression> groupBy;
    std::vector<OrderItem> orderBy;
};

// Parses `text`; on failure returns a sentence saying what was expected where.
std::expected<SwqlQuery, std::string> ParseSwql(std::string_view text);

// ASCII case-insensitive equality, the way SWQL compares names.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// How WHERE compares a column with a value, like SQL Server's default collation: null equals
// nothing, numbers compare by value (text that reads as a number included), booleans also as
// 0/1, text without regard to letter case.
bool SwqlEquals(const nlohmann::json& column, const nlohmann::json& value);

// The order of two values for <, >, MAX, MIN and ORDER BY: negative, zero or positive, or nothing
// when they do not compare (either is null, or one is text and the other a number). Two texts
// that both read as times (SwqlTime) compare as times, other texts without regard to letter case.
std::optional<int> SwqlCompare(const nlohmann::json& a, const nlohmann::json& b);

// `value` read as a number the way SwqlEquals reads it, or nothing.
std::optional<double> SwqlNumber(const nlohmann::json& value);

// A point in time as microseconds since 1970-01-01 UTC, read from text of the form
// "2024-05-01T10:20:30[.fraction][Z]" (a space may stand for the "T"; a time without zone is
// taken as UTC), or nothing.
std::optional<std::int64_t> SwqlTime(const nlohmann::json& value);
// How the server writes a point in time: "2024-05-01T10:20:30.123456Z".
std::string FormatSwqlTime(std::int64_t microseconds);

}  // namespace orvella::swis
