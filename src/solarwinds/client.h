// The SolarWinds Information Service (SWIS) client: the connection settings of a run and the seven
// operations the installer needs. Each operation is one HTTPS request with basic authentication,
// sent again after a transient failure as often as the transport's RetryLimit allows; no caching,
// no paging. A 200 answer that is not what the operation expects (a query answer; the new
// entity's URI for a creation) is an invalid response; a deletion's answer is not read.
//
// Thread-safety: operations may run concurrently from many threads on the same record; they read
// it and write nothing. The record must not be
// replaced while operations run.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "solarwinds/transport.h"

namespace orvella::solarwinds {

struct AlertItem {
    std::int64_t AlertID = 0;
};
struct GetAlertsResponse {
    std::vector<AlertItem> Results;
};

struct GetActionsResponseItem {
    std::string URI;  // JSON key "Uri"
};
struct GetActionsResponse {
    std::vector<GetActionsResponseItem> Results;
};

struct GetActionAssignmentsResponseItem {
    std::int64_t ActionAssignmentID = 0;
    std::int64_t ActionID = 0;
    std::int64_t ParentID = 0;
    std::string CategoryType;
    std::string EnvironmentType;  // "Alerting" for an assignment that runs when an alert does
};
struct GetActionAssignmentsResponse {
    std::vector<GetActionAssignmentsResponseItem> Results;
};

// Rows of the alert-definition query behind `status` (status_queries.cpp).
struct AlertDefinitionItem {
    std::int64_t AlertID = 0;
    std::string Name;
};
struct GetAlertDefinitionsResponse {
    std::vector<AlertDefinitionItem> Results;
};

struct GetActionPropertiesResponseItem {
    std::string PropertyName;
};
struct GetActionPropertiesResponse {
    std::vector<GetActionPropertiesResponseItem> Results;
};

// Rows read when an install checks an action it found or wrote: each row with its own URI, so
// that a duplicate can be deleted alone.
struct ActionPropertyRow {
    std::string PropertyName;
    std::string PropertyValue;
    std::string URI;  // JSON key "Uri"
};
struct GetActionPropertyRowsResponse {
    std::vector<ActionPropertyRow> Results;
};
struct ActionAssignmentRow {
    std::int64_t ActionAssignmentID = 0;
    std::int64_t ParentID = 0;
    std::string CategoryType;
    std::string EnvironmentType;
    std::string URI;  // JSON key "Uri"
};
struct GetActionAssignmentRowsResponse {
    std::vector<ActionAssignmentRow> Results;
};

// An action found by its title with what decides whether it runs at all: its type and whether it
// is enabled.
struct ActionRecord {
    std::string URI;  // JSON key "Uri"
    std::string ActionTypeID;
    bool Enabled = false;  // true only for JSON true, "true" in any case, or a number other than 0
};
struct GetActionRecordsResponse {
    std::vector<ActionRecord> Results;
};

// A connection to one SWIS server: its base URL, the credentials every request carries, and the
// transport the requests go through. It holds nothing else: the Orvella settings an install
// writes into the actions are the workflows' (installer/orvella_target.h).
struct SolarWindsClient {
    std::string URL;
    std::string Username;
    std::string Password;

    // Carries the requests; not owned, and must outlive the record. Set before any operation
    // runs: the run's HTTPS transport (installer/run_context.h), or a test's own.
    Transport* transport = nullptr;
    // The transport the operations send through.
    Transport& Carrier() const;

    Result<GetAlertsResponse> GetAlerts() const;
    Result<GetActionsResponse> GetActionsByTitle(const std::string& title) const;
    Result<GetActionAssignmentsResponse> GetActionAssignments(std::int64_t actionId) const;
    Result<std::int64_t> CreateAction(const std::string& name) const;
    Status CreateActionProperty(std::int64_t actionId, const std::string& name,
                                const std::string& value) const;
    Status CreateActionAssignment(std::int64_t actionId, std::int64_t alertId, bool reset) const;
    Status DeleteResource(const std::string& uri) const;

    // For `status`: every alert definition with its name, in the order the server lists them;
    // fails with the texts of the stage "alert fetch" it shares with the install.
    Result<GetAlertDefinitionsResponse> GetAlertDefinitions() const;

    // The names of the properties an action already has, so that an install can complete an
    // action whose property requests failed earlier.
    Result<GetActionPropertiesResponse> GetActionProperties(std::int64_t actionId) const;

    // What an install reads to check an action (reconcile_queries.cpp): its properties with their
    // values ("action property fetch" in the error texts) and its assignments ("assignment check"),
    // every row with its URI, in the order the server lists them.
    Result<GetActionPropertyRowsResponse> GetActionPropertyRows(std::int64_t actionId) const;
    Result<GetActionAssignmentRowsResponse> GetActionAssignmentRows(std::int64_t actionId) const;

    // The actions titled `title` with their type and whether they are enabled ("action fetch"),
    // for the install and `status` to judge them; the uninstall needs their URIs only.
    Result<GetActionRecordsResponse> GetActionRecordsByTitle(const std::string& title) const;
    // Updates of what an install repairs, each a POST of the changed member to the entity's URI:
    // an action's "Enabled" ("action update") and a property's "PropertyValue" ("action property
    // update").
    Status EnableAction(const std::string& uri) const;
    Status UpdateActionProperty(const std::string& uri, const std::string& value) const;
};

// Reads the action ID that an action's URI (or a creation answer) carries: the text after the
// first "ActionID=", up to the next "ActionID=" or the end, must be an optional sign and decimal
// digits within the signed 64-bit range. Nothing when there is no such text.
std::optional<std::int64_t> ParseActionID(std::string_view uri);

// `text` written as the content of a JSON string: double quote, backslash and control characters
// escaped, everything else unchanged.
std::string JsonStringContent(std::string_view text);

}  // namespace orvella::solarwinds
