// What the stand-in server stores (the seeded alert definitions, the actions, their properties
// and assignments that clients create, and the alert history), how an operation on it fails, and
// the readers that take its records from JSON bodies, matching member names the way SWQL matches
// property names: without regard to letter case.
//
// Thread-safety: none here; SwisState guards its one SwisData with a mutex.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvella::swis {

using nlohmann::json;

// The system id that every URI the server hands out carries.
inline constexpr std::string_view kSystemId = "SOLARWINDS-ORION";

// Why an operation failed; the HTTP layer maps each kind to a status.
enum class FailureKind { BadQuery, UnknownEntity, UnknownUri, BadRequest };

struct Failure {
    FailureKind kind;
    std::string message;
};

template <class T>
using Outcome = std::expected<T, Failure>;

Failure BadRequest(std::string message);
Failure UnknownUri(std::string_view uri);

struct Action {
    std::int64_t ActionID = 0;
    std::string ActionTypeID;
    std::string Title;
    json Description;  // string or null
    bool Enabled = true;
    json SortOrder;  // integer or null
};

struct ActionProperty {
    std::int64_t ActionID = 0;
    std::string PropertyName;
    std::string PropertyValue;  // stored verbatim
};

struct ActionAssignment {
    std::int64_t ActionAssignmentID = 0;
    std::int64_t ActionID = 0;
    std::int64_t ParentID = 0;
    std::string EnvironmentType;
    std::string CategoryType;
};

// One Orion.AlertHistory row: an event in an alert's life, here the run of one of its actions
// (EventType 5 failed, 6 succeeded).
struct HistoryEvent {
    std::int64_t AlertHistoryID = 0;
    std::int64_t EventType = 0;
    std::string Message;
    std::int64_t TimeStamp = 0;  // microseconds since 1970-01-01 UTC
    json AccountID;              // text; blank for the server's own actions
    json AlertActiveID;          // integer or null
    json AlertObjectID;          // integer or null
    std::int64_t ActionID = 0;
};

struct SwisData {
    // Orion.AlertConfigurations rows, each with the members of its current alert instance.
    std::vector<json> alerts;
    std::map<std::int64_t, Action> actions;
    std::vector<ActionProperty> properties;  // in creation order
    std::map<std::int64_t, ActionAssignment> assignments;
    std::vector<HistoryEvent> history;  // in the order recorded
    std::int64_t nextActionId = 1;
    std::int64_t nextAssignmentId = 1;
    std::int64_t nextHistoryId = 1;
};

// The member of `object` named `name` in any letter case, or null.
const json* Member(const json& object, std::string_view name);
Outcome<std::string> RequiredText(const json& object, std::string_view name);
// An integer, or text that reads as a whole number.
Outcome<std::int64_t> RequiredInteger(const json& object, std::string_view name);
// Fails on the first member of `object` that is not in `known`.
Outcome<void> OnlyKnownMembers(const json& object, const std::vector<std::string_view>& known,
                               std::string_view entity);
// A value as a property stores it: text as it is, anything else as its JSON text.
std::string StoredText(const json& value);
// Applies the members of `properties` that an action may carry to `action`.
Outcome<void> ApplyActionMembers(const json& properties, Action& action);

}  // namespace orvella::swis
