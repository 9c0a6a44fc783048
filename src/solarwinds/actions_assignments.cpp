// Assignments of actions to alert definitions.
#include <fmt/format.h>

#include "logging/log.h"
#include "solarwinds/client.h"
#include "solarwinds/request.h"

namespace orvella::solarwinds {

namespace detail {
GetActionAssignmentsResponse DecodeActionAssignments(std::string_view body) {
    return {DecodeRows<GetActionAssignmentsResponseItem>(
        body, [](const nlohmann::json& row, GetActionAssignmentsResponseItem& item) {
            item.ActionAssignmentID = IntegerMember(row, "ActionAssignmentID");
            item.ActionID = IntegerMember(row, "ActionID");
            item.ParentID = IntegerMember(row, "ParentID");
            item.CategoryType = TextMember(row, "CategoryType");
        })};
}
}  // namespace detail

Result<GetActionAssignmentsResponse> SolarWindsClient::GetActionAssignments(
    std::int64_t actionId) const {
    auto swql = fmt::format(
        "SELECT ActionAssignmentID,ActionID,ParentID,CategoryType FROM Orion.ActionsAssignments "
        "WHERE ActionID = {}",
        actionId);
    auto body = detail::Send(*this, "assignment fetching", "GET", detail::QueryUrl(URL, swql));
    if (!body) return std::unexpected(body.error());
    return detail::DecodeActionAssignments(*body);
}

Status SolarWindsClient::CreateActionAssignment(std::int64_t actionId, std::int64_t alertId,
                                                bool reset) const {
    logging::Debugf("Create action assignment %d => %d...", actionId, alertId);
    auto request = fmt::format(
        "{{\n    \"ActionID\": {},\n    \"ParentID\": {},\n    \"EnvironmentType\": \"Alerting\",\n"
        "    \"CategoryType\": \"{}\"\n    }}",
        actionId, alertId, reset ? "Reset" : "Trigger");
    auto body = detail::Send(*this, "action assignment", "POST",
                             detail::ServiceUrl(URL, "Create/Orion.ActionsAssignments"), request);
    if (!body) return std::unexpected(body.error());
    return {};
}

}  // namespace orvella::solarwinds
