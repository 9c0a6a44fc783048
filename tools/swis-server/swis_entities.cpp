#include "swis-server/swis_entities.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "swis-server/swql.h"

namespace orvella::swis {
namespace {

constexpr std::string_view kActions = "Orion.Actions";
constexpr std::string_view kProperties = "Orion.ActionsProperties";
constexpr std::string_view kAssignments = "Orion.ActionsAssignments";

json fieldOf(const json& object, const std::string& name) {
    auto it = object.find(name);
    return it == object.end() ? json() : *it;
}

// The first key of an address as an integer ID, or nothing when it is not one.
std::optional<std::int64_t> integerKey(const InstanceAddress& address) {
    const std::string& text = address.keys.at(0);
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 10);
    if (end != text.c_str() + text.size()) return std::nullopt;
    return value;
}

// Properties and assignments may only name an action that exists.
Outcome<void> actionExists(const SwisData& data, std::int64_t actionId) {
    if (data.actions.contains(actionId)) return {};
    return std::unexpected(
        BadRequest("No action with ActionID=" + std::to_string(actionId) + " exists"));
}

// ---- Read-only entities: the seeded alert definitions and what hangs on them.

void alertConfigurationRows(const SwisData& data, const RowVisitor& visit) {
    for (const auto& alert : data.alerts) {
        Cell cell = [&](const std::string& c) {
            return fieldOf(alert, c == "DisplayName" ? "Name" : c);
        };
        if (!visit(cell)) return;
    }
}

// One current alert instance per definition; its members are kept with the definition.
void alertObjectRows(const SwisData& data, const RowVisitor& visit) {
    for (const auto& alert : data.alerts) {
        Cell cell = [&](const std::string& c) {
            if (c == "EntityType") return fieldOf(alert, "ObjectType");
            if (c == "DisplayName") return fieldOf(alert, "EntityCaption");
            return fieldOf(alert, c);
        };
        if (!visit(cell)) return;
    }
}

void engineRows(const SwisData&, const RowVisitor& visit) {
    static const json row = {{"EngineID", 1},
                             {"ServerName", std::string(kSystemId)},
                             {"IP", "127.0.0.1"},
                             {"ServerType", "Primary"},
                             {"DisplayName", std::string(kSystemId)}};
    visit([](const std::string& c) { return fieldOf(row, c); });
}

// The alert history: what alerts and their actions did, in the order recorded.
json historyCell(const HistoryEvent& event, const std::string& column) {
    if (column == "AlertHistoryID") return event.AlertHistoryID;
    if (column == "EventType") return event.EventType;
    if (column == "Message" || column == "DisplayName") return event.Message;
    if (column == "TimeStamp") return FormatSwqlTime(event.TimeStamp);
    if (column == "AccountID") return event.AccountID;
    if (column == "AlertActiveID") return event.AlertActiveID;
    if (column == "AlertObjectID") return event.AlertObjectID;
    if (column == "ActionID") return event.ActionID;
    return nullptr;
}

void historyRows(const SwisData& data, const RowVisitor& visit) {
    for (const auto& event : data.history) {
        if (!visit([&](const std::string& c) { return historyCell(event, c); })) return;
    }
}

// ---- Orion.Actions

const std::vector<std::string_view> kActionMembers = {"ActionTypeID", "Title", "Description",
                                                      "Enabled", "SortOrder"};

json actionCell(const Action& action, const std::string& column) {
    if (column == "ActionID") return action.ActionID;
    if (column == "ActionTypeID") return action.ActionTypeID;
    if (column == "Title" || column == "DisplayName") return action.Title;
    if (column == "Description") return action.Description;
    if (column == "Enabled") return action.Enabled;
    if (column == "SortOrder") return action.SortOrder;
    return nullptr;
}

void actionRows(const SwisData& data, const RowVisitor& visit) {
    for (const auto& [id, action] : data.actions) {
        if (!visit([&](const std::string& c) { return actionCell(action, c); })) return;
    }
}

Outcome<KeyValues> createAction(SwisData& data, const json& properties) {
    if (auto known = OnlyKnownMembers(properties, kActionMembers, kActions); !known)
        return std::unexpected(known.error());
    for (const char* required : {"ActionTypeID", "Title"}) {
        if (auto text = RequiredText(properties, required); !text)
            return std::unexpected(text.error());
    }
    Action action;
    if (auto applied = ApplyActionMembers(properties, action); !applied)
        return std::unexpected(applied.error());
    action.ActionID = data.nextActionId++;
    data.actions[action.ActionID] = action;
    return KeyValues{std::to_string(action.ActionID)};
}

Outcome<void> updateAction(SwisData& data, const InstanceAddress& address, const json& properties) {
    auto id = integerKey(address);
    auto it = id ? data.actions.find(*id) : data.actions.end();
    if (it == data.actions.end()) return std::unexpected(UnknownUri(address.uri));
    if (auto known = OnlyKnownMembers(properties, kActionMembers, kActions); !known) return known;
    Action updated = it->second;
    if (auto applied = ApplyActionMembers(properties, updated); !applied) return applied;
    it->second = std::move(updated);
    return {};
}

// Properties and assignments are hosted by their action and go with it.
Outcome<void> eraseAction(SwisData& data, const InstanceAddress& address) {
    auto id = integerKey(address);
    if (!id || data.actions.erase(*id) == 0) return std::unexpected(UnknownUri(address.uri));
    std::erase_if(data.properties, [&](const auto& p) { return p.ActionID == *id; });
    std::erase_if(data.assignments, [&](const auto& a) { return a.second.ActionID == *id; });
    return {};
}

// ---- Orion.ActionsProperties

json propertyCell(const ActionProperty& property, const std::string& column) {
    if (column == "ActionID") return property.ActionID;
    if (column == "PropertyName") return property.PropertyName;
    if (column == "PropertyValue") return property.PropertyValue;
    return nullptr;
}

void propertyRows(const SwisData& data, const RowVisitor& visit) {
    for (const auto& property : data.properties) {
        if (!visit([&](const std::string& c) { return propertyCell(property, c); })) return;
    }
}

// Whether `property` is the one `address` names (ActionID, then PropertyName in any case).
bool isNamedBy(const ActionProperty& property, const InstanceAddress& address) {
    auto id = integerKey(address);
    return id && property.ActionID == *id &&
           EqualsIgnoringCase(property.PropertyName, address.keys.at(1));
}

bool hasProperty(const SwisData& data, std::int64_t actionId, const std::string& name) {
    return std::any_of(data.properties.begin(), data.properties.end(), [&](const auto& p) {
        return p.ActionID == actionId && EqualsIgnoringCase(p.PropertyName, name);
    });
}

Outcome<KeyValues> createProperty(SwisData& data, const json& properties) {
    if (auto known = OnlyKnownMembers(properties, {"ActionID", "PropertyName", "PropertyValue"},
                                      kProperties);
        !known)
        return std::unexpected(known.error());
    auto actionId = RequiredInteger(properties, "ActionID");
    if (!actionId) return std::unexpected(actionId.error());
    auto name = RequiredText(properties, "PropertyName");
    if (!name) return std::unexpected(name.error());
    const json* value = Member(properties, "PropertyValue");
    if (!value || value->is_null()) return std::unexpected(BadRequest("PropertyValue is required"));
    if (auto exists = actionExists(data, *actionId); !exists)
        return std::unexpected(exists.error());
    if (hasProperty(data, *actionId, *name)) {
        return std::unexpected(BadRequest("Action " + std::to_string(*actionId) +
                                          " already has the property " + *name));
    }
    data.properties.push_back({*actionId, *name, StoredText(*value)});
    return KeyValues{std::to_string(*actionId), *name};
}

Outcome<void> updateProperty(SwisData& data, const InstanceAddress& address,
                             const json& properties) {
    auto it = std::find_if(data.properties.begin(), data.properties.end(),
                           [&](const auto& p) { return isNamedBy(p, address); });
    if (it == data.properties.end()) return std::unexpected(UnknownUri(address.uri));
    if (auto known = OnlyKnownMembers(properties, {"PropertyValue"}, kProperties); !known)
        return known;
    if (const json* value = Member(properties, "PropertyValue"))
        it->PropertyValue = StoredText(*value);
    return {};
}

Outcome<void> eraseProperty(SwisData& data, const InstanceAddress& address) {
    auto removed =
        std::erase_if(data.properties, [&](const auto& p) { return isNamedBy(p, address); });
    if (removed == 0) return std::unexpected(UnknownUri(address.uri));
    return {};
}

// ---- Orion.ActionsAssignments

json assignmentCell(const ActionAssignment& assignment, const std::string& column) {
    if (column == "ActionAssignmentID") return assignment.ActionAssignmentID;
    if (column == "ActionID") return assignment.ActionID;
    if (column == "ParentID") return assignment.ParentID;
    if (column == "EnvironmentType") return assignment.EnvironmentType;
    if (column == "CategoryType") return assignment.CategoryType;
    return nullptr;
}

void assignmentRows(const SwisData& data, const RowVisitor& visit) {
    for (const auto& [id, assignment] : data.assignments) {
        if (!visit([&](const std::string& c) { return assignmentCell(assignment, c); })) return;
    }
}

// The members of a new assignment, all required; the ID is left for the caller.
Outcome<ActionAssignment> assignmentFrom(const json& properties) {
    if (auto known = OnlyKnownMembers(
            properties, {"ActionID", "ParentID", "EnvironmentType", "CategoryType"}, kAssignments);
        !known)
        return std::unexpected(known.error());
    auto actionId = RequiredInteger(properties, "ActionID");
    if (!actionId) return std::unexpected(actionId.error());
    auto parentId = RequiredInteger(properties, "ParentID");
    if (!parentId) return std::unexpected(parentId.error());
    auto environment = RequiredText(properties, "EnvironmentType");
    if (!environment) return std::unexpected(environment.error());
    auto category = RequiredText(properties, "CategoryType");
    if (!category) return std::unexpected(category.error());
    return ActionAssignment{0, *actionId, *parentId, *environment, *category};
}

Outcome<KeyValues> createAssignment(SwisData& data, const json& properties) {
    auto assignment = assignmentFrom(properties);
    if (!assignment) return std::unexpected(assignment.error());
    if (!EqualsIgnoringCase(assignment->CategoryType, "Trigger") &&
        !EqualsIgnoringCase(assignment->CategoryType, "Reset")) {
        return std::unexpected(BadRequest("CategoryType must be Trigger or Reset"));
    }
    if (auto exists = actionExists(data, assignment->ActionID); !exists)
        return std::unexpected(exists.error());
    assignment->ActionAssignmentID = data.nextAssignmentId++;
    data.assignments[assignment->ActionAssignmentID] = *assignment;
    return KeyValues{std::to_string(assignment->ActionAssignmentID)};
}

// Applies the members given in `properties` to `assignment`.
Outcome<void> applyAssignmentMembers(const json& properties, ActionAssignment& assignment) {
    if (Member(properties, "ParentID")) {
        auto parent = RequiredInteger(properties, "ParentID");
        if (!parent) return std::unexpected(parent.error());
        assignment.ParentID = *parent;
    }
    for (auto [field, name] : {std::pair{&assignment.EnvironmentType, "EnvironmentType"},
                               std::pair{&assignment.CategoryType, "CategoryType"}}) {
        if (!Member(properties, name)) continue;
        auto text = RequiredText(properties, name);
        if (!text) return std::unexpected(text.error());
        *field = *text;
    }
    return {};
}

Outcome<void> updateAssignment(SwisData& data, const InstanceAddress& address,
                               const json& properties) {
    auto id = integerKey(address);
    auto it = id ? data.assignments.find(*id) : data.assignments.end();
    if (it == data.assignments.end()) return std::unexpected(UnknownUri(address.uri));
    if (auto known = OnlyKnownMembers(properties, {"ParentID", "EnvironmentType", "CategoryType"},
                                      kAssignments);
        !known)
        return known;
    ActionAssignment updated = it->second;
    if (auto applied = applyAssignmentMembers(properties, updated); !applied) return applied;
    it->second = std::move(updated);
    return {};
}

Outcome<void> eraseAssignment(SwisData& data, const InstanceAddress& address) {
    auto id = integerKey(address);
    if (!id || data.assignments.erase(*id) == 0) return std::unexpected(UnknownUri(address.uri));
    return {};
}

}  // namespace

const std::vector<Entity>& Entities() {
    static const std::vector<Entity> entities = {
        {"Orion.AlertConfigurations",
         {"AlertID", "Name", "Description", "ObjectType", "Enabled", "Severity", "AlertMessage",
          "Frequency", "Trigger", "Reset", "Canned", "Category", "CreatedBy", "LastEdit"},
         {"AlertID"},
         alertConfigurationRows,
         nullptr,
         nullptr,
         nullptr},
        {"Orion.AlertObjects",
         {"AlertObjectID", "AlertID", "EntityCaption", "EntityType", "RelatedNodeCaption"},
         {"AlertObjectID"},
         alertObjectRows,
         nullptr,
         nullptr,
         nullptr},
        {"Orion.Engines",
         {"EngineID", "ServerName", "IP", "ServerType"},
         {"EngineID"},
         engineRows,
         nullptr,
         nullptr,
         nullptr},
        {"Orion.AlertHistory",
         {"AlertHistoryID", "EventType", "Message", "TimeStamp", "AccountID", "AlertActiveID",
          "AlertObjectID", "ActionID"},
         {"AlertHistoryID"},
         historyRows,
         nullptr,
         nullptr,
         nullptr},
        {kActions,
         {"ActionID", "ActionTypeID", "Title", "Description", "Enabled", "SortOrder"},
         {"ActionID"},
         actionRows,
         createAction,
         updateAction,
         eraseAction},
        {kProperties,
         {"ActionID", "PropertyName", "PropertyValue"},
         {"ActionID", "PropertyName"},
         propertyRows,
         createProperty,
         updateProperty,
         eraseProperty},
        {kAssignments,
         {"ActionAssignmentID", "ActionID", "ParentID", "EnvironmentType", "CategoryType"},
         {"ActionAssignmentID"},
         assignmentRows,
         createAssignment,
         updateAssignment,
         eraseAssignment},
    };
    return entities;
}

}  // namespace orvella::swis
