#include "swis-server/swis_catalog.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace orvella::swis {
namespace {

// Every entity also answers to these, though "*" leaves them out.
constexpr std::array<std::string_view, 3> kInheritedColumns = {"Uri", "DisplayName",
                                                               "InstanceType"};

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
    const Entity* entity = FindEntity(query.entity);
    if (!entity) return std::unexpected(UnknownEntity(query.entity));
    auto resolve = [entity](std::string_view name) { return resolveColumn(*entity, name); };
    auto resolved = ResolveQuery(query, entity->columns, resolve, parameters);
    if (!resolved) {
        Failure failure = resolved.error();
        if (failure.message.starts_with("Cannot resolve property "))
            failure.message += " of " + std::string(entity->name);
        return std::unexpected(failure);
    }
    return PreparedQuery{entity, std::move(*resolved)};
}

json RunQuery(const PreparedQuery& query, const SwisData& data) {
    auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
    RowScan scan = [&](const RowVisitor& visit) { ScanRows(*query.entity, data, visit); };
    return json{{"results", RunResolvedQuery(query.resolved, scan, now)}};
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
