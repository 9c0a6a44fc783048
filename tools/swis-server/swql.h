// The subset of SWQL the stand-in server understands:
//
//   SELECT [TOP n] (* | item [, item ...]) FROM <entity>
//          [WHERE <column> = <literal or @param> [AND ...]]
//
// where an item is a column name or GETUTCDATE(), optionally followed by AS <alias>. Keywords,
// entity and column names are case-insensitive; literals are numbers or single-quoted strings
// ('' stands for one quote). Parsing is pure: entities and columns are resolved by the catalog.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvella::swis {

struct SelectItem {
    std::string name;         // column or function name as written
    bool isFunction = false;  // written with "()"
    std::string key;          // the key of this item in each result row: alias or name as written
};

struct Condition {
    std::string column;
    nlohmann::json literal;  // number or string, when no parameter is named
    std::string parameter;   // name after "@", empty for a literal
};

struct SwqlQuery {
    bool selectAll = false;
    std::vector<SelectItem> items;
    std::optional<std::int64_t> top;
    std::string entity;
    std::vector<Condition> where;
};

// Parses `text`; on failure returns a sentence saying what was expected where.
std::expected<SwqlQuery, std::string> ParseSwql(std::string_view text);

// ASCII case-insensitive equality, the way SWQL compares names.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// How WHERE compares a column with a value, like SQL Server's default collation: null equals
// nothing, numbers compare by value (text that reads as a number included), booleans also as
// 0/1, text without regard to letter case.
bool SwqlEquals(const nlohmann::json& column, const nlohmann::json& value);

// `value` read as a number the way SwqlEquals reads it, or nothing.
std::optional<double> SwqlNumber(const nlohmann::json& value);

}  // namespace orvella::swis
