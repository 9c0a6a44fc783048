#include "swis-server/swis_state.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace orvella::swis {
namespace {

struct EntityDef {
    std::string_view name;
    std::vector<std::string_view> columns;  // what "*" selects, in this order
    std::vector<std::string_view> keys;     // the URI's key properties, in this order
};

// Every entity also answers to these, though "*" leaves them out.
constexpr std::array<std::string_view, 3> kInheritedColumns = {"Uri", "DisplayName",
                                                               "InstanceType"};

const std::vector<EntityDef>& catalog() {
    static const std::vector<EntityDef> entities = {
        {"Orion.AlertConfigurations",
         {"AlertID", "Name", "Description", "ObjectType", "Enabled", "Severity", "AlertMessage",
          "Frequency", "Trigger", "Reset", "Canned", "Category", "CreatedBy", "LastEdit"},
         {"AlertID"}},
        {"Orion.AlertObjects",
         {"AlertObjectID", "AlertID", "EntityCaption", "EntityType", "RelatedNodeCaption"},
         {"AlertObjectID"}},
        {"Orion.Engines", {"EngineID", "ServerName", "IP", "ServerType"}, {"EngineID"}},
        {"Orion.Actions",
         {"ActionID", "ActionTypeID", "Title", "Description", "Enabled", "SortOrder"},
         {"ActionID"}},
        {"Orion.ActionsProperties",
         {"ActionID", "PropertyName", "PropertyValue"},
         {"ActionID", "PropertyName"}},
        {"Orion.ActionsAssignments",
         {"ActionAssignmentID", "ActionID", "ParentID", "EnvironmentType", "CategoryType"},
         {"ActionAssignmentID"}},
    };
    return entities;
}

const EntityDef* findEntity(std::string_view name) {
    for (const auto& def : catalog()) {
        if (EqualsIgnoringCase(def.name, name)) return &def;
    }
    return nullptr;
}

Failure unknownEntity(std::string_view name) {
    return {FailureKind::UnknownEntity,
            "Source entity [" + std::string(name) + "] not found in catalog"};
}

Failure badRequest(std::string message) {
    return {FailureKind::BadRequest, std::move(message)};
}

std::string keyText(const json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

std::string uriOf(const EntityDef& def, const json& row) {
    std::string uri = "swis://" + std::string(kSystemId) + "/Orion/" + std::string(def.name) + "/";
    for (std::size_t i = 0; i < def.keys.size(); ++i) {
        if (i > 0) uri += ",";
        uri += std::string(def.keys[i]) + "=" + keyText(row.at(std::string(def.keys[i])));
    }
    return uri;
}

std::string severityName(const json& severity) {
    static const std::array<const char*, 5> names = {"Information", "Warning", "Critical",
                                                     "Serious", "Notice"};
    if (severity.is_number_integer()) {
        auto value = severity.get<std::int64_t>();
        if (value >= 0 && value < static_cast<std::int64_t>(names.size())) return names[value];
    }
    return keyText(severity);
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

// SQL-like equality: null equals nothing, numbers compare by value (text that reads as a number
// included), booleans also as 0/1, text without regard to letter case.
std::optional<double> asNumber(const json& value) {
    if (value.is_number()) return value.get<double>();
    if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (text.empty()) return std::nullopt;
        char* end = nullptr;
        double number = std::strtod(text.c_str(), &end);
        if (end == text.c_str() + text.size()) return number;
        if (EqualsIgnoringCase(text, "true")) return 1.0;
        if (EqualsIgnoringCase(text, "false")) return 0.0;
    }
    return std::nullopt;
}

bool sqlEquals(const json& column, const json& value) {
    if (column.is_null() || value.is_null()) return false;
    if (column.is_string() && value.is_string()) {
        return EqualsIgnoringCase(column.get_ref<const std::string&>(),
                                  value.get_ref<const std::string&>());
    }
    auto a = asNumber(column);
    auto b = asNumber(value);
    return a && b && *a == *b;
}

// The column of `def` (or an inherited one) named `name` in any letter case.
std::optional<std::string> resolveColumn(const EntityDef& def, std::string_view name) {
    for (auto column : def.columns) {
        if (EqualsIgnoringCase(column, name)) return std::string(column);
    }
    for (auto column : kInheritedColumns) {
        if (EqualsIgnoringCase(column, name)) return std::string(column);
    }
    return std::nullopt;
}

json actionRow(const Action& action) {
    return {{"ActionID", action.ActionID}, {"ActionTypeID", action.ActionTypeID},
            {"Title", action.Title},       {"Description", action.Description},
            {"Enabled", action.Enabled},   {"SortOrder", action.SortOrder},
            {"DisplayName", action.Title}};
}

json propertyRow(const ActionProperty& property) {
    return {{"ActionID", property.ActionID},
            {"PropertyName", property.PropertyName},
            {"PropertyValue", property.PropertyValue}};
}

json assignmentRow(const ActionAssignment& assignment) {
    return {{"ActionAssignmentID", assignment.ActionAssignmentID},
            {"ActionID", assignment.ActionID},
            {"ParentID", assignment.ParentID},
            {"EnvironmentType", assignment.EnvironmentType},
            {"CategoryType", assignment.CategoryType}};
}

// Reads a member named `name` in any letter case; the JSON bodies of Create and Update are
// matched the way SWQL matches property names.
const json* member(const json& object, std::string_view name) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (EqualsIgnoringCase(it.key(), name)) return &it.value();
    }
    return nullptr;
}

Outcome<void> onlyKnownMembers(const json& object, std::initializer_list<std::string_view> known,
                               std::string_view entity) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool found = std::any_of(known.begin(), known.end(), [&](std::string_view name) {
            return EqualsIgnoringCase(name, it.key());
        });
        if (!found) {
            return std::unexpected(
                badRequest("Property " + it.key() + " cannot be set on " + std::string(entity)));
        }
    }
    return {};
}

Outcome<std::string> requiredText(const json& object, std::string_view name) {
    const json* value = member(object, name);
    if (!value || !value->is_string()) {
        return std::unexpected(
            badRequest("Property " + std::string(name) + " is required and must be a string"));
    }
    return value->get<std::string>();
}

Outcome<std::int64_t> requiredInteger(const json& object, std::string_view name) {
    const json* value = member(object, name);
    if (value && value->is_number_integer()) return value->get<std::int64_t>();
    if (value && value->is_string()) {
        auto number = asNumber(*value);
        if (number && *number == static_cast<double>(static_cast<std::int64_t>(*number)))
            return static_cast<std::int64_t>(*number);
    }
    return std::unexpected(
        badRequest("Property " + std::string(name) + " is required and must be an integer"));
}

// Applies the members of `properties` that an action may carry to `action`.
Outcome<void> applyActionMembers(const json& properties, Action& action) {
    if (const json* v = member(properties, "ActionTypeID")) {
        if (!v->is_string()) return std::unexpected(badRequest("ActionTypeID must be a string"));
        action.ActionTypeID = v->get<std::string>();
    }
    if (const json* v = member(properties, "Title")) {
        if (!v->is_string()) return std::unexpected(badRequest("Title must be a string"));
        action.Title = v->get<std::string>();
    }
    if (const json* v = member(properties, "Description")) {
        if (!v->is_string() && !v->is_null())
            return std::unexpected(badRequest("Description must be a string"));
        action.Description = *v;
    }
    if (const json* v = member(properties, "Enabled")) {
        if (!v->is_boolean()) return std::unexpected(badRequest("Enabled must be a boolean"));
        action.Enabled = v->get<bool>();
    }
    if (const json* v = member(properties, "SortOrder")) {
        if (!v->is_number_integer() && !v->is_null())
            return std::unexpected(badRequest("SortOrder must be an integer"));
        action.SortOrder = *v;
    }
    return {};
}

std::string propertyValueText(const json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

struct AlertTemplate {
    const char* name;
    const char* objectType;
    int severity;
    const char* nodePrefix;
    const char* entity;  // caption of the alerting object; empty: the node itself
    const char* message;
    const char* description;
};

constexpr std::array<AlertTemplate, 8> kAlertTemplates = {{
    {"Node is down", "Node", 2, "core-router", "", "Node %s is down.",
     "Fires when a node stops answering ICMP and SNMP polls."},
    {"High CPU Load", "Node", 1, "web-server", "", "CPU load on %s is above 90 percent.",
     "Fires when the average CPU load exceeds 90 percent."},
    {"High Memory Utilization", "Node", 1, "app-server", "",
     "Memory use on %s is above 95 percent.", "Fires when memory use exceeds 95 percent."},
    {"Interface is down", "Interface", 2, "access-switch", "GigabitEthernet0/1",
     "Interface GigabitEthernet0/1 on %s is down.", "Fires when an interface goes down."},
    {"Volume almost full", "Volume", 3, "db-server", "/var",
     "Volume /var on %s is 95 percent full.", "Fires when a volume is almost full."},
    {"Application is down", "APM: Application", 2, "mail-server", "Exchange Transport",
     "Application Exchange Transport on %s is down.", "Fires when a monitored application stops."},
    {"Node rebooted", "Node", 4, "file-server", "", "Node %s was rebooted.",
     "Fires when a node's uptime drops."},
    {"Certificate expires soon", "Node", 0, "vpn-gateway", "",
     "A certificate on %s expires within 30 days.", "Fires 30 days before a certificate expires."},
}};

std::string formatted(const char* pattern, const std::string& value) {
    std::string out = pattern;
    auto at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, value);
    return out;
}

}  // namespace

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

json SeedAlerts(int n) {
    json alerts = json::array();
    for (int id = 1; id <= n; ++id) {
        const auto& t = kAlertTemplates[(id - 1) % kAlertTemplates.size()];
        char node[64];
        std::snprintf(node, sizeof node, "%s-%03d", t.nodePrefix, id);
        int round = (id - 1) / static_cast<int>(kAlertTemplates.size());
        std::string name = t.name;
        if (round > 0) name += " " + std::to_string(round + 1);
        std::int64_t objectId = 1000 + id;
        alerts.push_back({
            {"AlertID", id},
            {"Name", name},
            {"Description", t.description},
            {"ObjectType", t.objectType},
            {"Enabled", true},
            {"Severity", t.severity},
            {"AlertMessage", formatted(t.message, node)},
            {"Frequency", 60},
            {"Trigger", nullptr},
            {"Reset", nullptr},
            {"Canned", id % 3 == 0},
            {"Category", nullptr},
            {"CreatedBy", "admin"},
            {"LastEdit", "2024-03-01T09:30:00.0000000Z"},
            // The alert's current instance, which the action macros refer to.
            {"AlertObjectID", objectId},
            {"RelatedNodeCaption", node},
            {"EntityCaption", *t.entity ? std::string(t.entity) : std::string(node)},
            {"AlertDetailsUrl",
             "https://solarwinds-orion/Orion/NetPerfMon/ActiveAlertDetails.aspx?NetObject=AAT:" +
                 std::to_string(objectId)},
            {"Acknowledged", "Not Acknowledged"},
            {"AcknowledgedBy", ""},
        });
    }
    return alerts;
}

SwisState::SwisState(int alerts) {
    Reset(alerts);
}

void SwisState::clear() {
    alerts_.clear();
    actions_.clear();
    properties_.clear();
    assignments_.clear();
    nextActionId_ = 1;
    nextAssignmentId_ = 1;
}

void SwisState::Reset(int alerts) {
    json seeded = SeedAlerts(alerts);
    std::lock_guard lock(mutex_);
    clear();
    for (auto& alert : seeded) alerts_.push_back(std::move(alert));
}

json SwisState::Dump() const {
    std::lock_guard lock(mutex_);
    json document = {{"alerts", json::array()},
                     {"actions", json::array()},
                     {"properties", json::array()},
                     {"assignments", json::array()}};
    for (const auto& alert : alerts_) document["alerts"].push_back(alert);
    for (const auto& [id, action] : actions_) {
        json row = actionRow(action);
        row.erase("DisplayName");
        row["Uri"] = uriOf(*findEntity("Orion.Actions"), row);
        document["actions"].push_back(std::move(row));
    }
    for (const auto& property : properties_)
        document["properties"].push_back(propertyRow(property));
    for (const auto& [id, assignment] : assignments_)
        document["assignments"].push_back(assignmentRow(assignment));
    return document;
}

Outcome<void> SwisState::Load(const json& document) {
    if (!document.is_object()) return std::unexpected(badRequest("State must be a JSON object"));
    std::vector<json> alerts;
    std::map<std::int64_t, Action> actions;
    std::vector<ActionProperty> properties;
    std::map<std::int64_t, ActionAssignment> assignments;
    auto list = [&](const char* name) {
        return document.contains(name) ? document[name] : json::array();
    };
    for (const auto& alert : list("alerts")) {
        auto id = requiredInteger(alert, "AlertID");
        if (!id) return std::unexpected(id.error());
        alerts.push_back(alert);
    }
    for (const auto& row : list("actions")) {
        Action action;
        auto id = requiredInteger(row, "ActionID");
        if (!id) return std::unexpected(id.error());
        action.ActionID = *id;
        if (auto applied = applyActionMembers(row, action); !applied) return applied;
        actions[action.ActionID] = std::move(action);
    }
    for (const auto& row : list("properties")) {
        auto id = requiredInteger(row, "ActionID");
        auto name = requiredText(row, "PropertyName");
        const json* value = member(row, "PropertyValue");
        if (!id) return std::unexpected(id.error());
        if (!name) return std::unexpected(name.error());
        properties.push_back({*id, *name, value ? propertyValueText(*value) : std::string()});
    }
    for (const auto& row : list("assignments")) {
        ActionAssignment assignment;
        for (auto [field, name] : {std::pair{&assignment.ActionAssignmentID, "ActionAssignmentID"},
                                   std::pair{&assignment.ActionID, "ActionID"},
                                   std::pair{&assignment.ParentID, "ParentID"}}) {
            auto value = requiredInteger(row, name);
            if (!value) return std::unexpected(value.error());
            *field = *value;
        }
        auto environment = requiredText(row, "EnvironmentType");
        auto category = requiredText(row, "CategoryType");
        if (!environment) return std::unexpected(environment.error());
        if (!category) return std::unexpected(category.error());
        assignment.EnvironmentType = *environment;
        assignment.CategoryType = *category;
        assignments[assignment.ActionAssignmentID] = std::move(assignment);
    }
    std::lock_guard lock(mutex_);
    alerts_ = std::move(alerts);
    actions_ = std::move(actions);
    properties_ = std::move(properties);
    assignments_ = std::move(assignments);
    nextActionId_ = actions_.empty() ? 1 : actions_.rbegin()->first + 1;
    nextAssignmentId_ = assignments_.empty() ? 1 : assignments_.rbegin()->first + 1;
    return {};
}

namespace {

json fieldOf(const json& object, const std::string& name) {
    auto it = object.find(name);
    return it == object.end() ? json() : *it;
}

json actionCell(const Action& action, const std::string& column) {
    if (column == "ActionID") return action.ActionID;
    if (column == "ActionTypeID") return action.ActionTypeID;
    if (column == "Title" || column == "DisplayName") return action.Title;
    if (column == "Description") return action.Description;
    if (column == "Enabled") return action.Enabled;
    if (column == "SortOrder") return action.SortOrder;
    return nullptr;
}

json propertyCell(const ActionProperty& property, const std::string& column) {
    if (column == "ActionID") return property.ActionID;
    if (column == "PropertyName") return property.PropertyName;
    if (column == "PropertyValue") return property.PropertyValue;
    return nullptr;
}

json assignmentCell(const ActionAssignment& assignment, const std::string& column) {
    if (column == "ActionAssignmentID") return assignment.ActionAssignmentID;
    if (column == "ActionID") return assignment.ActionID;
    if (column == "ParentID") return assignment.ParentID;
    if (column == "EnvironmentType") return assignment.EnvironmentType;
    if (column == "CategoryType") return assignment.CategoryType;
    return nullptr;
}

json alertConfigurationCell(const json& alert, const std::string& column) {
    return fieldOf(alert, column == "DisplayName" ? "Name" : column);
}

json alertObjectCell(const json& alert, const std::string& column) {
    if (column == "EntityType") return fieldOf(alert, "ObjectType");
    if (column == "DisplayName") return fieldOf(alert, "EntityCaption");
    return fieldOf(alert, column);
}

const json& engineRow() {
    static const json row = {{"EngineID", 1},
                             {"ServerName", std::string(kSystemId)},
                             {"IP", "127.0.0.1"},
                             {"ServerType", "Primary"},
                             {"DisplayName", std::string(kSystemId)}};
    return row;
}

// Adds the inherited columns to an entity's own ones.
json cellWithInherited(const EntityDef& def, const SwisState::Cell& own,
                       const std::string& column) {
    if (column == "InstanceType") return std::string(def.name);
    if (column != "Uri") return own(column);
    std::string uri = "swis://" + std::string(kSystemId) + "/Orion/" + std::string(def.name) + "/";
    for (std::size_t i = 0; i < def.keys.size(); ++i) {
        if (i > 0) uri += ",";
        std::string key(def.keys[i]);
        uri += key + "=" + keyText(own(key));
    }
    return uri;
}

}  // namespace

void SwisState::scan(std::string_view entity, const RowVisitor& visit) const {
    const EntityDef& def = *findEntity(entity);
    auto run = [&](const Cell& own) {
        Cell cell = [&](const std::string& column) { return cellWithInherited(def, own, column); };
        return visit(cell);
    };
    if (def.name == "Orion.AlertConfigurations") {
        for (const auto& alert : alerts_) {
            if (!run([&](const std::string& c) { return alertConfigurationCell(alert, c); }))
                return;
        }
    } else if (def.name == "Orion.AlertObjects") {
        for (const auto& alert : alerts_) {
            if (!run([&](const std::string& c) { return alertObjectCell(alert, c); })) return;
        }
    } else if (def.name == "Orion.Engines") {
        run([](const std::string& c) { return fieldOf(engineRow(), c); });
    } else if (def.name == "Orion.Actions") {
        for (const auto& [id, action] : actions_) {
            if (!run([&](const std::string& c) { return actionCell(action, c); })) return;
        }
    } else if (def.name == "Orion.ActionsProperties") {
        for (const auto& property : properties_) {
            if (!run([&](const std::string& c) { return propertyCell(property, c); })) return;
        }
    } else {
        for (const auto& [id, assignment] : assignments_) {
            if (!run([&](const std::string& c) { return assignmentCell(assignment, c); })) return;
        }
    }
}

Outcome<json> SwisState::Query(const SwqlQuery& query, const json& parameters) const {
    const EntityDef* def = findEntity(query.entity);
    if (!def) return std::unexpected(unknownEntity(query.entity));

    struct ResolvedCondition {
        std::string column;
        json value;
    };
    std::vector<ResolvedCondition> conditions;
    for (const auto& cond : query.where) {
        auto column = resolveColumn(*def, cond.column);
        if (!column) {
            return std::unexpected(Failure{
                FailureKind::BadQuery,
                "Cannot resolve property " + cond.column + " of " + std::string(def->name)});
        }
        json value = cond.literal;
        if (!cond.parameter.empty()) {
            const json* bound =
                parameters.is_object() ? member(parameters, cond.parameter) : nullptr;
            if (!bound) {
                return std::unexpected(Failure{FailureKind::BadQuery,
                                               "Parameter @" + cond.parameter + " is not defined"});
            }
            value = *bound;
        }
        conditions.push_back({*column, std::move(value)});
    }

    std::vector<std::pair<std::string, std::string>> projection;  // key, column ("" = now)
    if (query.selectAll) {
        for (auto column : def->columns) projection.emplace_back(column, column);
    }
    for (const auto& item : query.items) {
        if (item.isFunction) {
            if (!EqualsIgnoringCase(item.name, "GETUTCDATE")) {
                return std::unexpected(
                    Failure{FailureKind::BadQuery, "Unknown function " + item.name});
            }
            projection.emplace_back(item.key, "");
            continue;
        }
        auto column = resolveColumn(*def, item.name);
        if (!column) {
            return std::unexpected(
                Failure{FailureKind::BadQuery,
                        "Cannot resolve property " + item.name + " of " + std::string(def->name)});
        }
        projection.emplace_back(item.key, *column);
    }

    json results = json::array();
    std::string now = utcNow();
    std::lock_guard lock(mutex_);
    scan(def->name, [&](const Cell& cell) {
        if (query.top && static_cast<std::int64_t>(results.size()) >= *query.top) return false;
        bool matches = std::all_of(conditions.begin(), conditions.end(), [&](const auto& c) {
            return sqlEquals(cell(c.column), c.value);
        });
        if (!matches) return true;
        json out = json::object();
        for (const auto& [key, column] : projection)
            out[key] = column.empty() ? json(now) : cell(column);
        results.push_back(std::move(out));
        return true;
    });
    return json{{"results", std::move(results)}};
}

Outcome<std::string> SwisState::Create(std::string_view entity, const json& properties) {
    const EntityDef* def = findEntity(entity);
    if (!def) return std::unexpected(unknownEntity(entity));
    if (!properties.is_object()) {
        return std::unexpected(
            badRequest("The body of Create must be a JSON object of properties"));
    }
    std::lock_guard lock(mutex_);
    if (def->name == "Orion.Actions") return createAction(properties);
    if (def->name == "Orion.ActionsProperties") return createProperty(properties);
    if (def->name == "Orion.ActionsAssignments") return createAssignment(properties);
    return std::unexpected(badRequest("Create is not supported on " + std::string(def->name)));
}

Outcome<std::string> SwisState::createAction(const json& properties) {
    static const EntityDef& def = *findEntity("Orion.Actions");
    if (auto known = onlyKnownMembers(
            properties, {"ActionTypeID", "Title", "Description", "Enabled", "SortOrder"}, def.name);
        !known)
        return std::unexpected(known.error());
    if (auto type = requiredText(properties, "ActionTypeID"); !type)
        return std::unexpected(type.error());
    if (auto title = requiredText(properties, "Title"); !title)
        return std::unexpected(title.error());
    Action action;
    if (auto applied = applyActionMembers(properties, action); !applied)
        return std::unexpected(applied.error());
    action.ActionID = nextActionId_++;
    json row = actionRow(action);
    actions_[action.ActionID] = std::move(action);
    return uriOf(def, row);
}

Outcome<std::string> SwisState::createProperty(const json& properties) {
    static const EntityDef& def = *findEntity("Orion.ActionsProperties");
    if (auto known =
            onlyKnownMembers(properties, {"ActionID", "PropertyName", "PropertyValue"}, def.name);
        !known)
        return std::unexpected(known.error());
    auto actionId = requiredInteger(properties, "ActionID");
    if (!actionId) return std::unexpected(actionId.error());
    auto name = requiredText(properties, "PropertyName");
    if (!name) return std::unexpected(name.error());
    const json* value = member(properties, "PropertyValue");
    if (!value || value->is_null()) return std::unexpected(badRequest("PropertyValue is required"));
    if (!actions_.contains(*actionId)) {
        return std::unexpected(
            badRequest("No action with ActionID=" + std::to_string(*actionId) + " exists"));
    }
    for (const auto& existing : properties_) {
        if (existing.ActionID == *actionId && EqualsIgnoringCase(existing.PropertyName, *name)) {
            return std::unexpected(badRequest("Action " + std::to_string(*actionId) +
                                              " already has the property " + *name));
        }
    }
    ActionProperty property{*actionId, *name, propertyValueText(*value)};
    json row = propertyRow(property);
    properties_.push_back(std::move(property));
    return uriOf(def, row);
}

Outcome<std::string> SwisState::createAssignment(const json& properties) {
    static const EntityDef& def = *findEntity("Orion.ActionsAssignments");
    if (auto known = onlyKnownMembers(
            properties, {"ActionID", "ParentID", "EnvironmentType", "CategoryType"}, def.name);
        !known)
        return std::unexpected(known.error());
    ActionAssignment assignment;
    auto actionId = requiredInteger(properties, "ActionID");
    if (!actionId) return std::unexpected(actionId.error());
    auto parentId = requiredInteger(properties, "ParentID");
    if (!parentId) return std::unexpected(parentId.error());
    auto environment = requiredText(properties, "EnvironmentType");
    if (!environment) return std::unexpected(environment.error());
    auto category = requiredText(properties, "CategoryType");
    if (!category) return std::unexpected(category.error());
    if (!EqualsIgnoringCase(*category, "Trigger") && !EqualsIgnoringCase(*category, "Reset")) {
        return std::unexpected(badRequest("CategoryType must be Trigger or Reset"));
    }
    if (!actions_.contains(*actionId)) {
        return std::unexpected(
            badRequest("No action with ActionID=" + std::to_string(*actionId) + " exists"));
    }
    assignment.ActionAssignmentID = nextAssignmentId_++;
    assignment.ActionID = *actionId;
    assignment.ParentID = *parentId;
    assignment.EnvironmentType = *environment;
    assignment.CategoryType = *category;
    json row = assignmentRow(assignment);
    assignments_[assignment.ActionAssignmentID] = std::move(assignment);
    return uriOf(def, row);
}

namespace {

Failure unknownUri(std::string_view uri) {
    return {FailureKind::UnknownUri, "Entity " + std::string(uri) + " does not exist"};
}

// The key values of `uri` in the order of `def.keys`, or nothing when the keys don't fit.
std::optional<std::vector<std::string>> keyValues(const EntityDef& def, const SwisUri& uri) {
    if (uri.keys.size() != def.keys.size()) return std::nullopt;
    std::vector<std::string> values;
    for (auto key : def.keys) {
        auto it = std::find_if(uri.keys.begin(), uri.keys.end(), [&](const auto& pair) {
            return EqualsIgnoringCase(pair.first, key);
        });
        if (it == uri.keys.end()) return std::nullopt;
        values.push_back(it->second);
    }
    return values;
}

// The entity an address names and its key values in the entity's key order.
struct ResolvedUri {
    const EntityDef* def;
    std::vector<std::string> keys;
};

Outcome<ResolvedUri> resolveUri(std::string_view uri) {
    auto parsed = ParseSwisUri(uri);
    if (!parsed) return std::unexpected(unknownUri(uri));
    const EntityDef* def = findEntity(parsed->entity);
    if (!def) return std::unexpected(unknownEntity(parsed->entity));
    auto keys = keyValues(*def, *parsed);
    if (!keys) return std::unexpected(unknownUri(uri));
    return ResolvedUri{def, std::move(*keys)};
}

std::optional<std::int64_t> integerKey(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 10);
    if (end != text.c_str() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

Outcome<json> SwisState::Read(std::string_view uri) const {
    auto resolved = resolveUri(uri);
    if (!resolved) return std::unexpected(resolved.error());
    const EntityDef* def = resolved->def;
    const std::vector<std::string>& keys = resolved->keys;
    std::optional<json> found;
    std::lock_guard lock(mutex_);
    scan(def->name, [&](const Cell& cell) {
        for (std::size_t i = 0; i < def->keys.size(); ++i) {
            if (!sqlEquals(cell(std::string(def->keys[i])), json(keys[i]))) return true;
        }
        json row = {{"Description", nullptr}};
        for (auto column : def->columns) row[std::string(column)] = cell(std::string(column));
        for (auto column : kInheritedColumns) row[std::string(column)] = cell(std::string(column));
        found = std::move(row);
        return false;
    });
    if (!found) return std::unexpected(unknownUri(uri));
    return *found;
}

Outcome<void> SwisState::Update(std::string_view uri, const json& properties) {
    auto resolved = resolveUri(uri);
    if (!resolved) return std::unexpected(resolved.error());
    const EntityDef* def = resolved->def;
    const std::vector<std::string>& keys = resolved->keys;
    if (!properties.is_object()) {
        return std::unexpected(badRequest("The body of an update must be a JSON object"));
    }
    std::lock_guard lock(mutex_);
    auto id = integerKey(keys[0]);
    if (def->name == "Orion.Actions") {
        auto it = id ? actions_.find(*id) : actions_.end();
        if (it == actions_.end()) return std::unexpected(unknownUri(uri));
        if (auto known = onlyKnownMembers(
                properties, {"ActionTypeID", "Title", "Description", "Enabled", "SortOrder"},
                def->name);
            !known)
            return known;
        Action updated = it->second;
        if (auto applied = applyActionMembers(properties, updated); !applied) return applied;
        it->second = std::move(updated);
        return {};
    }
    if (def->name == "Orion.ActionsProperties") {
        auto it = std::find_if(properties_.begin(), properties_.end(), [&](const auto& p) {
            return id && p.ActionID == *id && EqualsIgnoringCase(p.PropertyName, keys[1]);
        });
        if (it == properties_.end()) return std::unexpected(unknownUri(uri));
        if (auto known = onlyKnownMembers(properties, {"PropertyValue"}, def->name); !known)
            return known;
        if (const json* value = member(properties, "PropertyValue"))
            it->PropertyValue = propertyValueText(*value);
        return {};
    }
    if (def->name == "Orion.ActionsAssignments") {
        auto it = id ? assignments_.find(*id) : assignments_.end();
        if (it == assignments_.end()) return std::unexpected(unknownUri(uri));
        if (auto known = onlyKnownMembers(
                properties, {"ParentID", "EnvironmentType", "CategoryType"}, def->name);
            !known)
            return known;
        ActionAssignment updated = it->second;
        if (member(properties, "ParentID")) {
            auto parent = requiredInteger(properties, "ParentID");
            if (!parent) return std::unexpected(parent.error());
            updated.ParentID = *parent;
        }
        for (auto [field, name] : {std::pair{&updated.EnvironmentType, "EnvironmentType"},
                                   std::pair{&updated.CategoryType, "CategoryType"}}) {
            if (!member(properties, name)) continue;
            auto text = requiredText(properties, name);
            if (!text) return std::unexpected(text.error());
            *field = *text;
        }
        it->second = std::move(updated);
        return {};
    }
    return std::unexpected(badRequest("Update is not supported on " + std::string(def->name)));
}

Outcome<void> SwisState::Delete(std::string_view uri) {
    auto resolved = resolveUri(uri);
    if (!resolved) return std::unexpected(resolved.error());
    const EntityDef* def = resolved->def;
    const std::vector<std::string>& keys = resolved->keys;
    std::lock_guard lock(mutex_);
    auto id = integerKey(keys[0]);
    if (def->name == "Orion.Actions") {
        if (!id || actions_.erase(*id) == 0) return std::unexpected(unknownUri(uri));
        std::erase_if(properties_, [&](const auto& p) { return p.ActionID == *id; });
        std::erase_if(assignments_, [&](const auto& a) { return a.second.ActionID == *id; });
        return {};
    }
    if (def->name == "Orion.ActionsProperties") {
        auto removed = std::erase_if(properties_, [&](const auto& p) {
            return id && p.ActionID == *id && EqualsIgnoringCase(p.PropertyName, keys[1]);
        });
        if (removed == 0) return std::unexpected(unknownUri(uri));
        return {};
    }
    if (def->name == "Orion.ActionsAssignments") {
        if (!id || assignments_.erase(*id) == 0) return std::unexpected(unknownUri(uri));
        return {};
    }
    return std::unexpected(badRequest("Delete is not supported on " + std::string(def->name)));
}

std::optional<json> SwisState::Alert(std::int64_t alertId) const {
    std::lock_guard lock(mutex_);
    for (const auto& alert : alerts_) {
        if (sqlEquals(alert.at("AlertID"), json(alertId))) return alert;
    }
    return std::nullopt;
}

std::vector<ActionToRun> SwisState::AssignedActions(std::int64_t alertId,
                                                    std::string_view category) const {
    std::lock_guard lock(mutex_);
    std::vector<ActionToRun> result;
    for (const auto& [id, assignment] : assignments_) {
        if (assignment.ParentID != alertId ||
            !EqualsIgnoringCase(assignment.CategoryType, category) ||
            !EqualsIgnoringCase(assignment.EnvironmentType, "Alerting"))
            continue;
        auto action = actions_.find(assignment.ActionID);
        if (action == actions_.end()) continue;
        ActionToRun run{action->second, {}};
        for (const auto& property : properties_) {
            if (property.ActionID == assignment.ActionID)
                run.properties[property.PropertyName] = property.PropertyValue;
        }
        result.push_back(std::move(run));
    }
    return result;
}

// Used by the alert firing to describe severities the way the alert variables do.
std::string SeverityName(const json& severity) {
    return severityName(severity);
}

}  // namespace orvella::swis
