// The read-only query behind `status` that the install does not make: every alert definition with
// its name.
#include "solarwinds/client.h"
#include "solarwinds/request.h"

namespace orvella::solarwinds {

Result<GetAlertDefinitionsResponse> SolarWindsClient::GetAlertDefinitions() const {
    auto answer =
        detail::Query(*this, "alert fetch", "SELECT AlertID,Name FROM Orion.AlertConfigurations");
    if (!answer) return std::unexpected(answer.error());
    return GetAlertDefinitionsResponse{detail::RowsOf<AlertDefinitionItem>(
        *answer, [](const nlohmann::json& row, AlertDefinitionItem& item) {
            item.AlertID = detail::IntegerMember(row, "AlertID");
            item.Name = detail::TextMember(row, "Name");
        })};
}

}  // namespace orvella::solarwinds
