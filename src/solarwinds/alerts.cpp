// GetAlerts: the IDs of every alert definition on the server.
#include "solarwinds/client.h"
#include "solarwinds/request.h"

namespace orvella::solarwinds {

namespace detail {
GetAlertsResponse DecodeAlerts(std::string_view body) {
    return {DecodeRows<AlertItem>(body, [](const nlohmann::json& row, AlertItem& item) {
        item.AlertID = IntegerMember(row, "AlertID");
    })};
}
}  // namespace detail

Result<GetAlertsResponse> SolarWindsClient::GetAlerts() const {
    auto body =
        detail::Send(*this, "alert fetch", "GET",
                     detail::QueryUrl(URL, "SELECT AlertID FROM Orion.AlertConfigurations"));
    if (!body) return std::unexpected(body.error());
    return detail::DecodeAlerts(*body);
}

}  // namespace orvella::solarwinds
