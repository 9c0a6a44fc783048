#include "swis-server/swis_catalog.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace orvella::swis {
namespace {

// Every entity also answers to these, though "*" leaves them out.
constexpr std::array<std::string_view, 3> kInheritedColumns = {"Uri", "DisplayName",
                                                               "InstanceType"};

Failure badQuery(std::string message) {
    return {FailureKind::BadQuery, std::move(message)};
}

Failure unresolvedColumn(const std::string& column, const Entity& entity) {
    return badQuery("Cannot resolve property " + column + " of " + std::string(entity.name));
}

std::string utcNow() {
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    auto fraction = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch() %
                                                                          std::chrono::seconds(1))
                        .count();
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06lldZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<long long>(fraction));
    return text;
}

// The column of `entity` (or an inherited one) named `name` in any letter case.
std::optional<std::string> resolveColumn(const Entity& entity, std::string_view name) {
    for (auto column : entity.columns) {
        if (EqualsIgnoringCase(column, name)) return std::string(column);
    }
    for (auto column : kInheritedColumns) {
        if (EqualsIgnoringCase(column, name)) return std::string(column);
    }
    return std::nullopt;
}

// The key values of `uri` in the order of `entity.keys`, or nothing when the keys don't fit.
std::optional<KeyValues> keyValues(const Entity& entity, const SwisUri& uri) {
    if (uri.keys.size() != entity.keys.size()) return std::nullopt;
    KeyValues values;
    for (auto key : entity.keys) {
        auto it = std::find_if(uri.keys.begin(), uri.keys.end(), [&](const auto& pair) {
            return EqualsIgnoringCase(pair.first, key);
        });
        if (it == uri.keys.end()) return std::nullopt;
        values.push_back(it->second);
    }
    return values;
}

Outcome<PreparedQuery::Match> resolveCondition(const Entity& entity, const Condition& condition,
                                               const json& parameters) {
    auto column = resolveColumn(entity, condition.column);
    if (!column) return std::unexpected(unresolvedColumn(condition.column, entity));
    if (condition.parameter.empty()) return PreparedQuery::Match{*column, condition.literal};
    const json* bound = parameters.is_object() ? Member(parameters, condition.parameter) : nullptr;
    if (!bound)
        return std::unexpected(badQuery("Parameter @" + condition.parameter + " is not defined"));
    return PreparedQuery::Match{*column, *bound};
}

Outcome<PreparedQuery::Output> resolveItem(const Entity& entity, const SelectItem& item) {
    if (item.isFunction) {
        if (!EqualsIgnoringCase(item.name, "GETUTCDATE"))
            return std::unexpected(badQuery("Unknown function " + item.name));
        return PreparedQuery::Output{item.key, ""};
    }
    auto column = resolveColumn(entity, item.name);
    if (!column) return std::unexpected(unresolvedColumn(item.name, entity));
    return PreparedQuery::Output{item.key, *column};
}

}  // namespace

const Entity* FindEntity(std::string_view name) {
    for (const auto& entity : Entities()) {
        if (EqualsIgnoringCase(entity.name, name)) return &entity;
    }
    return nullptr;
}

Failure UnknownEntity(std::string_view name) {
    return {FailureKind::UnknownEntity,
            "Source entity [" + std::string(name) + "] not found in catalog"};
}

std::optional<SwisUri> ParseSwisUri(std::string_view uri) {
    constexpr std::string_view scheme = "swis://";
    if (uri.size() < scheme.size() || !EqualsIgnoringCase(uri.substr(0, scheme.size()), scheme))
        return std::nullopt;
    uri.remove_prefix(scheme.size());
    auto slash = uri.find('/');
    if (slash == std::string_view::npos || slash == 0) return std::nullopt;
    uri.remove_prefix(slash + 1);
    constexpr std::string_view orion = "Orion/";
    if (uri.size() < orion.size() || !EqualsIgnoringCase(uri.substr(0, orion.size()), orion))
        return std::nullopt;
    uri.remove_prefix(orion.size());
    slash = uri.find('/');
    if (slash == std::string_view::npos || slash == 0) return std::nullopt;
    SwisUri parsed;
    parsed.entity = std::string(uri.substr(0, slash));
    std::string_view keys = uri.substr(slash + 1);
    while (true) {
        auto comma = keys.find(',');
        std::string_view pair = keys.substr(0, comma);
        auto equals = pair.find('=');
        if (equals == std::string_view::npos || equals == 0) return std::nullopt;
        parsed.keys.emplace_back(std::string(pair.substr(0, equals)),
                                 std::string(pair.substr(equals + 1)));
        if (comma == std::string_view::npos) break;
        keys.remove_prefix(comma + 1);
    }
    return parsed;
}

std::string UriOf(const Entity& entity, const KeyValues& keys) {
    std::string uri =
        "swis://" + std::string(kSystemId) + "/Orion/" + std::string(entity.name) + "/";
    for (std::size_t i = 0; i < entity.keys.size(); ++i) {
        if (i > 0) uri += ",";
        uri += std::string(entity.keys[i]) + "=" + keys.at(i);
    }
    return uri;
}

Outcome<ResolvedUri> ResolveUri(std::string_view uri) {
    auto parsed = ParseSwisUri(uri);
    if (!parsed) return std::unexpected(UnknownUri(uri));
    const Entity* entity = FindEntity(parsed->entity);
    if (!entity) return std::unexpected(UnknownEntity(parsed->entity));
    auto keys = keyValues(*entity, *parsed);
    if (!keys) return std::unexpected(UnknownUri(uri));
    return ResolvedUri{entity, {uri, std::move(*keys)}};
}

void ScanRows(const Entity& entity, const SwisData& data, const RowVisitor& visit) {
    entity.rows(data, [&](const Cell& own) {
        Cell cell = [&](const std::string& column) -> json {
            if (column == "InstanceType") return std::string(entity.name);
            if (column != "Uri") return own(column);
            KeyValues keys;
            for (auto key : entity.keys) keys.push_back(StoredText(own(std::string(key))));
            return UriOf(entity, keys);
        };
        return visit(cell);
    });
}

Outcome<PreparedQuery> PrepareQuery(const SwqlQuery& query, const json& parameters) {
    PreparedQuery prepared;
    prepared.entity = FindEntity(query.entity);
    if (!prepared.entity) return std::unexpected(UnknownEntity(query.entity));
    const Entity& entity = *prepared.entity;
    for (const auto& condition : query.where) {
        auto match = resolveCondition(entity, condition, parameters);
        if (!match) return std::unexpected(match.error());
        prepared.where.push_back(std::move(*match));
    }
    if (query.selectAll) {
        for (auto column : entity.columns)
            prepared.select.push_back({std::string(column), std::string(column)});
    }
    for (const auto& item : query.items) {
        auto output = resolveItem(entity, item);
        if (!output) return std::unexpected(output.error());
        prepared.select.push_back(std::move(*output));
    }
    prepared.top = query.top;
    return prepared;
}

json RunQuery(const PreparedQuery& query, const SwisData& data) {
    json results = json::array();
    const std::string now = utcNow();
    ScanRows(*query.entity, data, [&](const Cell& cell) {
        if (query.top && static_cast<std::int64_t>(results.size()) >= *query.top) return false;
        bool matches = std::all_of(query.where.begin(), query.where.end(), [&](const auto& m) {
            return SwqlEquals(cell(m.column), m.value);
        });
        if (!matches) return true;
        json row = json::object();
        for (const auto& [key, column] : query.select)
            row[key] = column.empty() ? json(now) : cell(column);
        results.push_back(std::move(row));
        return true;
    });
    return json{{"results", std::move(results)}};
}

Outcome<json> ReadInstance(std::string_view uri, const SwisData& data) {
    auto resolved = ResolveUri(uri);
    if (!resolved) return std::unexpected(resolved.error());
    const Entity& entity = *resolved->entity;
    const KeyValues& keys = resolved->address.keys;
    std::optional<json> found;
    ScanRows(entity, data, [&](const Cell& cell) {
        for (std::size_t i = 0; i < entity.keys.size(); ++i) {
            if (!SwqlEquals(cell(std::string(entity.keys[i])), json(keys[i]))) return true;
        }
        json row = {{"Description", nullptr}};
        for (auto column : entity.columns) row[std::string(column)] = cell(std::string(column));
        for (auto column : kInheritedColumns) row[std::string(column)] = cell(std::string(column));
        found = std::move(row);
        return false;
    });
    if (!found) return std::unexpected(UnknownUri(uri));
    return *found;
}

}  // namespace orvella::swis
