// Alert definitions: the IDs the install assigns its actions to, and their names for `status`.
#include "solarwinds/client.h"
#include "solarwinds/request.h"

namespace orvella::solarwinds {
namespace {

// Each table serves twice, for the SELECT list and for decoding the answer, so the two cannot
// drift apart.
constexpr std::array<detail::Column<AlertItem>, 1> kAlertColumns{{
    {"AlertID", &AlertItem::AlertID},
}};
constexpr std::array<detail::Column<AlertDefinitionItem>, 2> kDefinitionColumns{{
    {"AlertID", &AlertDefinitionItem::AlertID},
    {"Name", &AlertDefinitionItem::Name},
}};

// There is no WHERE clause, so the query covers every alert configuration. The columns go into the
// text unescaped and should come from SelectList over the table that also decodes the answer.
std::string selectAll(std::string_view columns) {
    return "SELECT " + std::string(columns) + " FROM Orion.AlertConfigurations";
}

}  // namespace

namespace detail {
std::optional<GetAlertsResponse> DecodeAlerts(std::string_view body) {
    return ReadResponse<GetAlertsResponse>(body, kAlertColumns);
}
std::optional<GetAlertDefinitionsResponse> DecodeAlertDefinitions(std::string_view body) {
    return ReadResponse<GetAlertDefinitionsResponse>(body, kDefinitionColumns);
}
}  // namespace detail

// Asks for the IDs alone, which spares the names when a caller only needs something to assign
// actions to.
Result<GetAlertsResponse> SolarWindsClient::GetAlerts() const {
    return detail::Query(*this, "alert fetch", selectAll(detail::SelectList(kAlertColumns)),
                         detail::DecodeAlerts);
}

// Uses the same stage name as GetAlerts, so the stage does not tell the two fetches apart.
Result<GetAlertDefinitionsResponse> SolarWindsClient::GetAlertDefinitions() const {
    return detail::Query(*this, "alert fetch", selectAll(detail::SelectList(kDefinitionColumns)),
                         detail::DecodeAlertDefinitions);
}

}  // namespace orvella::solarwinds
