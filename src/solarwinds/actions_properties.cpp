// Properties of alert actions.
#include <fmt/format.h>

#include "solarwinds/client.h"
#include "solarwinds/request.h"

namespace orvella::solarwinds {

namespace detail {
GetActionPropertiesResponse DecodeActionProperties(std::string_view body) {
    return {DecodeRows<GetActionPropertiesResponseItem>(
        body, [](const nlohmann::json& row, GetActionPropertiesResponseItem& item) {
            item.PropertyName = TextMember(row, "PropertyName");
        })};
}
}  // namespace detail

Status SolarWindsClient::CreateActionProperty(std::int64_t actionId, const std::string& name,
                                              const std::string& value) const {
    auto request = fmt::format(
        "{{\n    \"ActionID\": {},\n    \"PropertyName\": \"{}\",\n    \"PropertyValue\": \"{}\"\n"
        "    }}",
        actionId, JsonStringContent(name), JsonStringContent(value));
    auto body = detail::Send(*this, "action property creation", "POST",
                             detail::ServiceUrl(URL, "Create/Orion.ActionsProperties"), request);
    if (!body) return std::unexpected(body.error());
    return {};
}

Result<GetActionPropertiesResponse> SolarWindsClient::GetActionProperties(
    std::int64_t actionId) const {
    auto swql = fmt::format("SELECT PropertyName FROM Orion.ActionsProperties WHERE ActionID = {}",
                            actionId);
    auto body = detail::Send(*this, "action property fetch", "GET", detail::QueryUrl(URL, swql));
    if (!body) return std::unexpected(body.error());
    return detail::DecodeActionProperties(*body);
}

}  // namespace orvella::solarwinds
