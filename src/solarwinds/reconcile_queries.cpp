// The queries an install uses to check what it found or wrote: every row carries its URI, the
// address by which a duplicate is deleted.
#include <fmt/format.h>

#include "solarwinds/client.h"
#include "solarwinds/request.h"

namespace orvella::solarwinds {
namespace {

GetActionPropertyRowsResponse decodePropertyRows(std::string_view body) {
    return {detail::DecodeRows<ActionPropertyRow>(
        body, [](const nlohmann::json& row, ActionPropertyRow& item) {
            item.PropertyName = detail::TextMember(row, "PropertyName");
            item.PropertyValue = detail::TextMember(row, "PropertyValue");
            item.URI = detail::TextMember(row, "Uri");
        })};
}

GetActionAssignmentRowsResponse decodeAssignmentRows(std::string_view body) {
    return {detail::DecodeRows<ActionAssignmentRow>(
        body, [](const nlohmann::json& row, ActionAssignmentRow& item) {
            item.ActionAssignmentID = detail::IntegerMember(row, "ActionAssignmentID");
            item.ParentID = detail::IntegerMember(row, "ParentID");
            item.CategoryType = detail::TextMember(row, "CategoryType");
            item.URI = detail::TextMember(row, "Uri");
        })};
}

}  // namespace

Result<GetActionPropertyRowsResponse> SolarWindsClient::GetActionPropertyRows(
    std::int64_t actionId) const {
    auto swql = fmt::format(
        "SELECT PropertyName,PropertyValue,Uri FROM Orion.ActionsProperties WHERE ActionID = {}",
        actionId);
    auto body = detail::Send(*this, "action property fetch", "GET", detail::QueryUrl(URL, swql));
    if (!body) return std::unexpected(body.error());
    return decodePropertyRows(*body);
}

Result<GetActionAssignmentRowsResponse> SolarWindsClient::GetActionAssignmentRows(
    std::int64_t actionId) const {
    auto swql = fmt::format(
        "SELECT ActionAssignmentID,ParentID,CategoryType,Uri FROM Orion.ActionsAssignments "
        "WHERE ActionID = {}",
        actionId);
    auto body = detail::Send(*this, "assignment check", "GET", detail::QueryUrl(URL, swql));
    if (!body) return std::unexpected(body.error());
    return decodeAssignmentRows(*body);
}

}  // namespace orvella::solarwinds
