// Assignments of actions to alert definitions.
#include <fmt/format.h>

#include "logging/log.h"
#include "solarwinds/client.h"
#include "solarwinds/request.h"

namespace orvella::solarwinds {

namespace {

// Shared by the decoder and the live query, so both read a row alike. The member names must match
// the columns in GetActionAssignments' SELECT; a new field has to be added in both places.
void fillAssignment(const nlohmann::json& row, GetActionAssignmentsResponseItem& item) {
    item.ActionAssignmentID = detail::IntegerMember(row, "ActionAssignmentID");
    item.ActionID = detail::IntegerMember(row, "ActionID");
    item.ParentID = detail::IntegerMember(row, "ParentID");
    item.CategoryType = detail::TextMember(row, "CategoryType");
    item.EnvironmentType = detail::TextMember(row, "EnvironmentType");
}

}  // namespace

namespace detail {
// Starts from the body's text, whereas GetActionAssignments starts from the answer Query returns;
// fillAssignment is the common step.
GetActionAssignmentsResponse DecodeActionAssignments(std::string_view body) {
    return {DecodeRows<GetActionAssignmentsResponseItem>(body, fillAssignment)};
}
}  // namespace detail

Result<GetActionAssignmentsResponse> SolarWindsClient::GetActionAssignments(
    std::int64_t actionId) const {
    // The column list is written out by hand and holds just the five names fillAssignment reads.
    auto swql = fmt::format(
        "SELECT ActionAssignmentID,ActionID,ParentID,CategoryType,EnvironmentType FROM "
        "Orion.ActionsAssignments "
        "WHERE ActionID = {}",
        actionId);
    auto answer = detail::Query(*this, "assignment fetching", swql);
    // Leaves before RowsOf, which needs the answer that a failed query does not have.
    if (!answer) return std::unexpected(answer.error());
    return GetActionAssignmentsResponse{
        detail::RowsOf<GetActionAssignmentsResponseItem>(*answer, fillAssignment)};
}

Status SolarWindsClient::CreateActionAssignment(std::int64_t actionId, std::int64_t alertId,
                                                bool reset) const {
    logging::Debugf("Create action assignment %d => %d...", actionId, alertId);
    // `reset` chooses which side of the alert the action is tied to: true sends "Reset", false
    // sends "Trigger". An action meant for both needs two calls.
    auto request = fmt::format(
        "{{\n    \"ActionID\": {},\n    \"ParentID\": {},\n    \"EnvironmentType\": \"Alerting\",\n"
        "    \"CategoryType\": \"{}\"\n    }}",
        actionId, alertId, reset ? "Reset" : "Trigger");
    // The URI of the new assignment is dropped; success is reported as an empty Status.
    auto uri = detail::Create(*this, "action assignment", "Orion.ActionsAssignments", request);
    if (!uri) return std::unexpected(uri.error());
    return {};
}

}  // namespace orvella::solarwinds
