// The queries an install uses to check what it found or wrote (every row carries its URI, the
// address by which a duplicate is deleted or a value rewritten), and the updates of its repairs.
#include <fmt/format.h>

#include "core/case_folding.h"
#include "logging/log.h"
#include "solarwinds/client.h"
#include "solarwinds/request.h"

namespace orvella::solarwinds {
namespace {

// The keys read here are the column names that GetActionPropertyRows selects, so a column added or
// renamed has to change in both places.
void fillPropertyRow(const nlohmann::json& row, ActionPropertyRow& item) {
    item.PropertyName = detail::TextMember(row, "PropertyName");
    item.PropertyValue = detail::TextMember(row, "PropertyValue");
    item.URI = detail::TextMember(row, "Uri");
}

// Tied in the same way to the SELECT list of GetActionAssignmentRows; the two IDs are read as
// integers, the rest as text.
void fillAssignmentRow(const nlohmann::json& row, ActionAssignmentRow& item) {
    item.ActionAssignmentID = detail::IntegerMember(row, "ActionAssignmentID");
    item.ParentID = detail::IntegerMember(row, "ParentID");
    item.CategoryType = detail::TextMember(row, "CategoryType");
    item.EnvironmentType = detail::TextMember(row, "EnvironmentType");
    item.URI = detail::TextMember(row, "Uri");
}

// Whether a row's "Enabled" (in any letter case) says so: servers write a boolean, but a text or
// a number is read too.
bool enabledMember(const nlohmann::json& row) {
    // A row that is not an object ends in false: neither an array's index keys nor the empty key
    // of a scalar matches "Enabled".
    for (const auto& [key, value] : row.items()) {
        // Where several keys differ only in letter case, the first one met decides, even when its
        // value is of a type that gives false.
        if (!EqualIgnoringAsciiCase(key, "Enabled")) continue;
        if (value.is_boolean()) return value.get<bool>();
        if (value.is_string()) return EqualIgnoringAsciiCase(value.get<std::string>(), "true");
        // 0 and 0.0 give false and other numbers true, so 1 and -1 both count as enabled.
        if (value.is_number()) return value != 0;
        return false;
    }
    return false;
}

// Shared by DecodeActionRecords and GetActionRecordsByTitle, so that both read a row alike.
void fillActionRecord(const nlohmann::json& row, ActionRecord& item) {
    item.URI = detail::TextMember(row, "Uri");
    item.ActionTypeID = detail::TextMember(row, "ActionTypeID");
    item.Enabled = enabledMember(row);
}

// The body of an update: the one changed member, its value as JSON string content.
std::string updateBody(std::string_view member, std::string_view value) {
    // The value goes in as given, with no quotes or escaping added, so callers must pass finished
    // JSON text: "Enabled" with true gives {"Enabled": true}, a boolean and not a string. The
    // doubled braces are fmt's way to write a literal one.
    return fmt::format("{{\n    \"{}\": {}\n    }}", member, value);
}

}  // namespace

namespace detail {
GetActionRecordsResponse DecodeActionRecords(std::string_view body) {
    return {DecodeRows<ActionRecord>(body, fillActionRecord)};
}
}  // namespace detail

Result<GetActionRecordsResponse> SolarWindsClient::GetActionRecordsByTitle(
    const std::string& title) const {
    auto swql =
        fmt::format("SELECT Uri,ActionTypeID,Enabled FROM Orion.Actions WHERE Title = '{}'", title);
    auto answer = detail::Query(*this, "action fetch", swql);
    if (!answer) return std::unexpected(answer.error());
    return GetActionRecordsResponse{detail::RowsOf<ActionRecord>(*answer, fillActionRecord)};
}

// Takes the URI of an action's row, as GetActionRecordsByTitle returns it; ServiceUrl appends it
// unchanged to the service's path. Success means a 200 answer, whose body is not looked at.
// Repeating the call only sets the same value again.
Status SolarWindsClient::EnableAction(const std::string& uri) const {
    logging::Debugf("Enabling action %s...", uri);
    auto answer = detail::Send(*this, "action update", "POST", detail::ServiceUrl(URL, uri),
                               updateBody("Enabled", "true"));
    if (!answer) return std::unexpected(answer.error());
    return {};
}

Status SolarWindsClient::UpdateActionProperty(const std::string& uri,
                                              const std::string& value) const {
    // The quotes are added here because updateBody adds none: the value abc goes out as
    // "PropertyValue": "abc", and without them the body would not be JSON.
    auto answer =
        detail::Send(*this, "action property update", "POST", detail::ServiceUrl(URL, uri),
                     updateBody("PropertyValue", "\"" + JsonStringContent(value) + "\""));
    if (!answer) return std::unexpected(answer.error());
    return {};
}

Result<GetActionPropertyRowsResponse> SolarWindsClient::GetActionPropertyRows(
    std::int64_t actionId) const {
    // The ID is an integer, so it stands in the WHERE clause without quotes.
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
        "SELECT ActionAssignmentID,ParentID,CategoryType,EnvironmentType,Uri FROM "
        "Orion.ActionsAssignments "
        "WHERE ActionID = {}",
        actionId);
    auto answer = detail::Query(*this, "assignment check", swql);
    if (!answer) return std::unexpected(answer.error());
    return GetActionAssignmentRowsResponse{
        detail::RowsOf<ActionAssignmentRow>(*answer, fillAssignmentRow)};
}

}  // namespace orvella::solarwinds
