// The SolarWinds Information Service (SWIS) client: the connection settings of a run and the
// operations the workflows need on alert definitions, actions, their properties and their
// assignments. Each operation is one HTTPS request with basic authentication, sent again after a
// transient failure as often as the transport's RetryLimit allows; no caching, no paging. A 200
// answer that is not what the operation expects (a query answer; the new entity's URI for a
// creation) is an invalid response; a deletion's answer is not read.
//
// Thread-safety: operations may run concurrently from many threads on the same client; they read
// it and write nothing. The client must not be replaced while operations run.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"
#include "solarwinds/server.h"
#include "solarwinds/transport.h"

namespace orvella::solarwinds {

// The rows of each query, one struct per entity and field names as the server spells its
// columns. A row member that is missing or of another type leaves its field zero or empty.

struct AlertItem {
    std::int64_t AlertID = 0;
};
struct GetAlertsResponse {
    std::vector<AlertItem> Results;
};

struct AlertDefinitionItem {
    std::int64_t AlertID = 0;
    std::string Name;
};
struct GetAlertDefinitionsResponse {
    std::vector<AlertDefinitionItem> Results;
};

// An action with what decides whether it runs at all: its type and whether it is enabled.
struct GetActionsResponseItem {
    std::string URI;  // JSON key "Uri"
    std::string ActionTypeID;
    bool Enabled = false;  // true only for JSON true, "true" in any case, or a number other than 0
};
struct GetActionsResponse {
    std::vector<GetActionsResponseItem> Results;
};

// Every row carries its URI, the address by which a duplicate is deleted or a value rewritten.
struct ActionPropertyRow {
    std::string PropertyName;
    std::string PropertyValue;
    std::string URI;  // JSON key "Uri"
};
struct GetActionPropertiesResponse {
    std::vector<ActionPropertyRow> Results;
};

struct GetActionAssignmentsResponseItem {
    std::int64_t ActionAssignmentID = 0;
    std::int64_t ActionID = 0;
    std::int64_t ParentID = 0;
    std::string CategoryType;
    std::string EnvironmentType;  // "Alerting" for an assignment that runs when an alert does
    std::string URI{};            // JSON key "Uri"
};
struct GetActionAssignmentsResponse {
    std::vector<GetActionAssignmentsResponseItem> Results;
};

// How far back the alert history is read, counted back from the server's own clock.
struct HistoryWindow {
    enum class Unit { Minutes, Hours, Days };
    std::int64_t count = 24;
    Unit unit = Unit::Hours;
};

// What the server recorded of an action's runs within a window: per action and outcome
// (EventType 5 failed, 6 succeeded) how many and the time of the latest.
struct DeliveryCountItem {
    std::int64_t ActionID = 0;
    std::int64_t EventType = 0;
    std::int64_t Runs = 0;
    std::string LastTime;
};
struct GetDeliveryCountsResponse {
    std::vector<DeliveryCountItem> Results;
};

// One recorded run, its time as the server writes it.
struct DeliveryRunItem {
    std::int64_t EventType = 0;
    std::string TimeStamp;
    std::string Message;
};
struct GetDeliveryRunsResponse {
    std::vector<DeliveryRunItem> Results;
};

// A connection to one SWIS server: its address and the credentials every request carries, and the
// transport the requests go through, so that no client exists without one. It holds nothing else:
// the Orvella settings an install writes into the actions are the workflows' (installer/
// orvella_target.h). The program gets its clients from its run (installer::RunContext::Connect);
// the constructor is public so that a test can connect through a transport of its own.
class SolarWindsClient {
  public:
    // `transport` is not owned and must outlive the client and every copy of it.
    SolarWindsClient(SolarWindsServer server, Transport& transport)
        : server_(std::move(server)), transport_(transport) {}

    // The address and credentials the requests go to and carry.
    const SolarWindsServer& Server() const { return server_; }
    // The transport the operations send through.
    Transport& Carrier() const { return transport_.get(); }

    // Each operation fails with the texts of the stage named beside it. A query gives its rows
    // in the order the server lists them.

    // The IDs of every alert definition ("alert fetch").
    Result<GetAlertsResponse> GetAlerts() const;
    // Every alert definition with its name, for `status` ("alert fetch" too).
    Result<GetAlertDefinitionsResponse> GetAlertDefinitions() const;

    // The actions titled `title` ("action fetch").
    Result<GetActionsResponse> GetActionsByTitle(const std::string& title) const;
    // Creates an enabled HTTP request action titled `name` and gives its ID ("action creation").
    Result<std::int64_t> CreateAction(const std::string& name) const;
    // Sets an action's "Enabled" ("action update").
    Status EnableAction(const std::string& uri) const;

    // An action's properties ("action property fetch").
    Result<GetActionPropertiesResponse> GetActionProperties(std::int64_t actionId) const;
    // ("action property creation")
    Status CreateActionProperty(std::int64_t actionId, const std::string& name,
                                const std::string& value) const;
    // Rewrites a property's "PropertyValue" ("action property update").
    Status UpdateActionProperty(const std::string& uri, const std::string& value) const;

    // An action's assignments; `stage` names the read in the error texts, as an install's check
    // of what it wrote calls it "assignment check".
    Result<GetActionAssignmentsResponse> GetActionAssignments(
        std::int64_t actionId, std::string_view stage = "assignment fetching") const;
    // Assigns the action to the alert definition `alertId` for its Reset or its Trigger
    // ("action assignment").
    Status CreateActionAssignment(std::int64_t actionId, std::int64_t alertId, bool reset) const;

    // The alert history, read for `status` ("delivery history fetch"); every window is computed
    // by the server from its own clock. The window's start as the server computes it:
    Result<std::string> GetHistoryWindowStart(const HistoryWindow& window) const;
    // Counts of the actions' successful and failed runs in the window, grouped on the server.
    Result<GetDeliveryCountsResponse> GetDeliveryCounts(const std::vector<std::int64_t>& actionIds,
                                                        const HistoryWindow& window) const;
    // The latest run of the action in the window (at most one row), or its latest failure.
    Result<GetDeliveryRunsResponse> GetLatestDelivery(std::int64_t actionId,
                                                      const HistoryWindow& window,
                                                      bool failuresOnly) const;

    // Deletes the entity at `uri` ("resource deletion").
    Status DeleteResource(const std::string& uri) const;

  private:
    SolarWindsServer server_;
    // A reference that a copy assignment may rebind, as a client is a value.
    std::reference_wrapper<Transport> transport_;
};

// The category of an action's assignments: "Reset" for the action that runs when an alert resets,
// "Trigger" for the one that runs when it fires. Written into each assignment and compared with
// what the server lists.
constexpr std::string_view AssignmentCategory(bool reset) {
    return reset ? "Reset" : "Trigger";
}

// Reads the action ID that an action's URI (or a creation answer) carries: the text after the
// first "ActionID=", up to the next "ActionID=" or the end, must be an optional sign and decimal
// digits within the signed 64-bit range. Nothing when there is no such text.
std::optional<std::int64_t> ParseActionID(std::string_view uri);

// `text` written as the content of a JSON string: double quote, backslash and control characters
// escaped, everything else unchanged.
std::string JsonStringContent(std::string_view text);

}  // namespace orvella::solarwinds
