// The queries an install uses to check what it found or wrote: every row carries its URI, the
// address by which a duplicate is deleted.
#include <fmt/format.h>

#include "solarwinds/client.h"
#include "solarwinds/request.h"

namespace orvella::solarwinds {
namespace {

void fillPropertyRow(const nlohmann::json& row, ActionPropertyRow& item) {
    item.PropertyName = detail::TextMember(row, "PropertyName");
    item.PropertyValue = detail::TextMember(row, "PropertyValue");
    item.URI = detail::TextMember(row, "Uri");
}

void fillAssignmentRow(const nlohmann::json& row, ActionAssignmentRow& item) {
    item.ActionAssignmentID = detail::IntegerMember(row, "ActionAssignmentID");
    item.ParentID = detail::IntegerMember(row, "ParentID");
    item.CategoryType = detail::TextMember(row, "CategoryType");
    item.URI = detail::TextMember(row, "Uri");
}

}  // namespace

Result<GetActionPropertyRowsResponse> SolarWindsClient::GetActionPropertyRows(
    std::int64_t actionId) const {
    auto swql = fmt::format(
        "SELECT PropertyName,PropertyValue,Uri FROM Orion.ActionsProperties WHERE ActionID = {}",
        actionId);
    auto answer = detail::Query(*this, "action property fetch", swql);
    if (!answer) return std::unexpected(answer.error());
    return GetActionPropertyRowsResponse{
        detail::RowsOf<ActionPropertyRow>(*answer, fillPropertyRow)};
}

Result<GetActionAssignmentRowsResponse> SolarWindsClient::GetActionAssignmentRows(
    std::int64_t actionId) const {
    auto swql = fmt::format(
        "SELECT ActionAssignmentID,ParentID,CategoryType,Uri FROM Orion.ActionsAssignments "
        "WHERE ActionID = {}",
        actionId);
    auto answer = detail::Query(*this, "assignment check", swql);
    if (!answer) return std::unexpected(answer.error());
    return GetActionAssignmentRowsResponse{
        detail::RowsOf<ActionAssignmentRow>(*answer, fillAssignmentRow)};
}

}  // namespace orvella::solarwinds
