// GetAlerts: the IDs of every alert definition on the server.
#include "solarwinds/client.h"
#include "solarwinds/request.h"

namespace orvella::solarwinds {
namespace {

void fillAlert(const nlohmann::json& row, AlertItem& item) {
    item.AlertID = detail::IntegerMember(row, "AlertID");
}

}  // namespace

namespace detail {
GetAlertsResponse DecodeAlerts(std::string_view body) {
    return {DecodeRows<AlertItem>(body, fillAlert)};
}
}  // namespace detail

Result<GetAlertsResponse> SolarWindsClient::GetAlerts() const {
    auto answer =
        detail::Query(*this, "alert fetch", "SELECT AlertID FROM Orion.AlertConfigurations");
    if (!answer) return std::unexpected(answer.error());
    return GetAlertsResponse{detail::RowsOf<AlertItem>(*answer, fillAlert)};
}

}  // namespace orvella::solarwinds
