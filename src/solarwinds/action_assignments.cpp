// Assignments of actions to alert definitions: reading and creating them.
#include <fmt/format.h>

#include "logging/log.h"
#include "solarwinds/client.h"
#include "solarwinds/request.h"

namespace orvella::solarwinds {
namespace {

using Assignment = GetActionAssignmentsResponseItem;
// Pairs each SWQL column with the member it fills. The SELECT list and the decoder both use this
// table, so a column added here is asked for and read together.
constexpr std::array<detail::Column<Assignment>, 6> kAssignmentColumns{{
    {"ActionAssignmentID", &Assignment::ActionAssignmentID},
    {"ActionID", &Assignment::ActionID},
    {"ParentID", &Assignment::ParentID},
    {"CategoryType", &Assignment::CategoryType},
    {"EnvironmentType", &Assignment::EnvironmentType},
    {"Uri", &Assignment::URI},
}};

}  // namespace

namespace detail {
// Kept apart from the request so that an answer's body can be decoded by itself;
// GetActionAssignments hands it to Query as the decoder.
std::optional<GetActionAssignmentsResponse> DecodeActionAssignments(std::string_view body) {
    return ReadResponse<GetActionAssignmentsResponse>(body, kAssignmentColumns);
}
}  // namespace detail

Result<GetActionAssignmentsResponse> SolarWindsClient::GetActionAssignments(
    std::int64_t actionId, std::string_view stage) const {
    // The id is an integer, so it needs no quoting in the query.
    auto swql = fmt::format("SELECT {} FROM Orion.ActionsAssignments WHERE ActionID = {}",
                            detail::SelectList(kAssignmentColumns), actionId);
    return detail::Query(*this, stage, swql, detail::DecodeActionAssignments);
}

Status SolarWindsClient::CreateActionAssignment(std::int64_t actionId, std::int64_t alertId,
                                                bool reset) const {
    logging::Debugf("Create action assignment %d => %d...", actionId, alertId);
    // Doubled braces are fmt's escape for a single literal brace. Both ids go out as bare JSON
    // numbers, and ParentID carries the alert's id.
    auto request = fmt::format(
        "{{\n    \"ActionID\": {},\n    \"ParentID\": {},\n    \"EnvironmentType\": \"Alerting\",\n"
        "    \"CategoryType\": \"{}\"\n    }}",
        actionId, alertId, AssignmentCategory(reset));
    // Create yields the new row's URI, but callers learn only whether it worked, so just the error
    // is passed on.
    auto uri = detail::Create(*this, "action assignment", "Orion.ActionsAssignments", request);
    if (!uri) return std::unexpected(uri.error());
    return {};
}

}  // namespace orvella::solarwinds
