/*
 * Turns the server's whole state into one JSON document and back. DumpData copies alerts, converts
 * history events one by one, and lists the other three through the entity catalog, so their
 * members bear the entities' column names. LoadData runs one loader per list over a local
 * SwisData; the first row that cannot be read ends the load with its error, and the partly filled
 * data is discarded. The counters for new IDs are worked out from the loaded rows, not read from
 * the document.
 */
#include "swis-server/swis_persistence.h"

#include "swis-server/alert_history.h"
#include "swis-server/swis_catalog.h"

namespace orvella::swis {
namespace {

// The rows of `entityName` with its own columns, plus `extra` inherited ones.
json rowsOf(std::string_view entityName, const SwisData& data,
            std::initializer_list<std::string_view> extra = {}) {
    // Dereferenced unchecked, so a caller must pass a name that the catalog holds.
    const Entity& entity = *FindEntity(entityName);
    json rows = json::array();
    ScanRows(entity, data, [&](const Cell& cell) {
        json row = json::object();
        for (auto column : entity.columns) row[std::string(column)] = cell(std::string(column));
        for (auto column : extra) row[std::string(column)] = cell(std::string(column));
        rows.push_back(std::move(row));
        return true;
    });
    return rows;
}

// An absent list becomes an empty array, over which its loader succeeds without doing anything.
// The test must come first, because operator[] on a const object requires the key to exist.
json listIn(const json& document, const char* name) {
    return document.contains(name) ? document[name] : json::array();
}

Outcome<void> loadAlerts(const json& rows, SwisData& data) {
    for (const auto& alert : rows) {
        // Alerts are kept as the JSON they came in, extra members included; AlertID is the one
        // member checked here.
        if (auto id = RequiredInteger(alert, "AlertID"); !id) return std::unexpected(id.error());
        data.alerts.push_back(alert);
    }
    return {};
}

Outcome<void> loadActions(const json& rows, SwisData& data) {
    for (const auto& row : rows) {
        Action action;
        auto id = RequiredInteger(row, "ActionID");
        if (!id) return std::unexpected(id.error());
        action.ActionID = *id;
        if (auto applied = ApplyActionMembers(row, action); !applied) return applied;
        // Keyed by ID, so a later row with the same ActionID replaces the earlier one.
        data.actions[action.ActionID] = std::move(action);
    }
    return {};
}

Outcome<void> loadProperties(const json& rows, SwisData& data) {
    for (const auto& row : rows) {
        auto id = RequiredInteger(row, "ActionID");
        if (!id) return std::unexpected(id.error());
        auto name = RequiredText(row, "PropertyName");
        if (!name) return std::unexpected(name.error());
        // A property without a value is accepted and stored as empty text, while a missing
        // ActionID or PropertyName fails the load.
        const json* value = Member(row, "PropertyValue");
        data.properties.push_back({*id, *name, value ? StoredText(*value) : std::string()});
    }
    return {};
}

Outcome<void> loadAssignments(const json& rows, SwisData& data) {
    for (const auto& row : rows) {
        ActionAssignment assignment;
        for (auto [field, name] : {std::pair{&assignment.ActionAssignmentID, "ActionAssignmentID"},
                                   std::pair{&assignment.ActionID, "ActionID"},
                                   std::pair{&assignment.ParentID, "ParentID"}}) {
            auto value = RequiredInteger(row, name);
            if (!value) return std::unexpected(value.error());
            *field = *value;
        }
        for (auto [field, name] : {std::pair{&assignment.EnvironmentType, "EnvironmentType"},
                                   std::pair{&assignment.CategoryType, "CategoryType"}}) {
            auto value = RequiredText(row, name);
            if (!value) return std::unexpected(value.error());
            *field = *value;
        }
        data.assignments[assignment.ActionAssignmentID] = std::move(assignment);
    }
    return {};
}

// Saved rows keep their AlertHistoryID; rows without one get the next.
Outcome<void> loadHistory(const json& rows, SwisData& data) {
    for (const auto& row : rows) {
        auto events = HistoryFromJson(row, 0);
        if (!events) return std::unexpected(events.error());
        // Unlike in the other loaders, a failed read is no error here: 0 marks the event as still
        // to be numbered below.
        auto id = RequiredInteger(row, "AlertHistoryID");
        for (auto& event : *events) {
            event.AlertHistoryID = id ? *id : 0;
            data.history.push_back(std::move(event));
        }
    }
    // `next` stays one above the highest ID met so far. Events with IDs 5, 0, 9, 0 end up as 5, 6,
    // 9, 10 and leave nextHistoryId at 11.
    std::int64_t next = 1;
    for (auto& event : data.history) {
        if (event.AlertHistoryID == 0) event.AlertHistoryID = next;
        next = std::max(next, event.AlertHistoryID + 1);
    }
    data.nextHistoryId = next;
    return {};
}

}  // namespace

json DumpData(const SwisData& data) {
    json alerts = json::array();
    for (const auto& alert : data.alerts) alerts.push_back(alert);
    json history = json::array();
    for (const auto& event : data.history) history.push_back(HistoryToJson(event));
    return {{"alerts", std::move(alerts)},
            {"actions", rowsOf("Orion.Actions", data, {"Uri"})},
            {"properties", rowsOf("Orion.ActionsProperties", data)},
            {"assignments", rowsOf("Orion.ActionsAssignments", data)},
            {"history", std::move(history)}};
}

Outcome<SwisData> LoadData(const json& document) {
    if (!document.is_object()) return std::unexpected(BadRequest("State must be a JSON object"));
    SwisData data;
    using Loader = Outcome<void> (*)(const json&, SwisData&);
    const std::pair<Loader, const char*> lists[] = {{loadAlerts, "alerts"},
                                                    {loadActions, "actions"},
                                                    {loadProperties, "properties"},
                                                    {loadAssignments, "assignments"},
                                                    {loadHistory, "history"}};
    for (const auto& [load, name] : lists) {
        if (auto loaded = load(listIn(document, name), data); !loaded)
            return std::unexpected(loaded.error());
    }
    // The map is ordered by ID, so its last key is the highest: actions 3 and 7 give 8 as the next
    // ID. loadHistory has already set the history counter, also for an empty list.
    data.nextActionId = data.actions.empty() ? 1 : data.actions.rbegin()->first + 1;
    data.nextAssignmentId = data.assignments.empty() ? 1 : data.assignments.rbegin()->first + 1;
    return data;
}

}  // namespace orvella::swis
