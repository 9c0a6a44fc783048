// The stand-in server's data: alert definitions, actions, their properties and assignments, and
// the SWIS operations on them (query, create, read, update, delete by URI).
//
// Thread-safety: every public member may be called from any thread; one mutex guards the data.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "swis-server/swql.h"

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

// What running the actions of one alert needs: the action and its properties by name.
struct ActionToRun {
    Action action;
    std::map<std::string, std::string> properties;
};

// "swis://<system>/Orion/<Entity>/<Key>=<value>[,<Key>=<value>...]" taken apart.
struct SwisUri {
    std::string entity;
    std::vector<std::pair<std::string, std::string>> keys;
};
std::optional<SwisUri> ParseSwisUri(std::string_view uri);

// `n` plausible alert definitions with AlertID 1..n.
json SeedAlerts(int n);

// How the alert variables write a severity: "Critical" for 2 and so on.
std::string SeverityName(const json& severity);

class SwisState {
  public:
    explicit SwisState(int alerts = 0);

    void Reset(int alerts);
    // The whole state as {"alerts","actions","properties","assignments"}.
    json Dump() const;
    // Replaces the whole state; a malformed document leaves the state unchanged.
    Outcome<void> Load(const json& document);

    // Rows of the query keyed by the selected names; `parameters` maps @names to values.
    Outcome<json> Query(const SwqlQuery& query, const json& parameters) const;
    // The new entity's URI.
    Outcome<std::string> Create(std::string_view entity, const json& properties);
    Outcome<json> Read(std::string_view uri) const;
    Outcome<void> Update(std::string_view uri, const json& properties);
    // Deleting an action also removes its properties and assignments.
    Outcome<void> Delete(std::string_view uri);

    std::optional<json> Alert(std::int64_t alertId) const;
    // The actions assigned to `alertId` in `category` ("Trigger" or "Reset"), in assignment order.
    std::vector<ActionToRun> AssignedActions(std::int64_t alertId, std::string_view category) const;

    // Reads one column (canonical name) of an entity instance.
    using Cell = std::function<json(const std::string& column)>;
    using RowVisitor = std::function<bool(const Cell& cell)>;

  private:
    // Calls `visit` with each instance's column reader, in order, until it returns false.
    // `entity` is a catalog name; the caller holds the mutex.
    void scan(std::string_view entity, const RowVisitor& visit) const;
    Outcome<std::string> createAction(const json& properties);
    Outcome<std::string> createProperty(const json& properties);
    Outcome<std::string> createAssignment(const json& properties);
    void clear();

    mutable std::mutex mutex_;
    std::vector<json> alerts_;
    std::map<std::int64_t, Action> actions_;
    std::vector<ActionProperty> properties_;
    std::map<std::int64_t, ActionAssignment> assignments_;
    std::int64_t nextActionId_ = 1;
    std::int64_t nextAssignmentId_ = 1;
};

}  // namespace orvella::swis
