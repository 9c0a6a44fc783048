// The read-only queries behind `status`: what is installed, read with a fixed number of queries
// whatever the number of alert definitions.
#include <fmt/format.h>

#include "solarwinds/client.h"
#include "solarwinds/request.h"

namespace orvella::solarwinds {
namespace {

GetAlertDefinitionsResponse decodeAlertDefinitions(std::string_view body) {
    return {detail::DecodeRows<AlertDefinitionItem>(
        body, [](const nlohmann::json& row, AlertDefinitionItem& item) {
            item.AlertID = detail::IntegerMember(row, "AlertID");
            item.Name = detail::TextMember(row, "Name");
        })};
}

GetActionSummariesResponse decodeActionSummaries(std::string_view body) {
    return {detail::DecodeRows<ActionSummaryItem>(
        body, [](const nlohmann::json& row, ActionSummaryItem& item) {
            item.ActionID = detail::IntegerMember(row, "ActionID");
            item.Title = detail::TextMember(row, "Title");
        })};
}

}  // namespace

Result<GetAlertDefinitionsResponse> SolarWindsClient::GetAlertDefinitions() const {
    auto body =
        detail::Send(*this, "alert fetch", "GET",
                     detail::QueryUrl(URL, "SELECT AlertID,Name FROM Orion.AlertConfigurations"));
    if (!body) return std::unexpected(body.error());
    return decodeAlertDefinitions(*body);
}

Result<GetActionSummariesResponse> SolarWindsClient::GetActionSummariesByTitle(
    const std::string& title) const {
    // The title goes in as a SWQL string literal, so a quote in it cannot end the literal.
    std::string literal;
    for (char c : title) literal += c == '\'' ? std::string("''") : std::string(1, c);
    auto swql = fmt::format("SELECT ActionID,Title FROM Orion.Actions WHERE Title = '{}'", literal);
    auto body = detail::Send(*this, "action fetch", "GET", detail::QueryUrl(URL, swql));
    if (!body) return std::unexpected(body.error());
    return decodeActionSummaries(*body);
}

}  // namespace orvella::solarwinds
