// Properties of alert actions.
#include <fmt/format.h>

#include "solarwinds/client.h"
#include "solarwinds/request.h"

namespace orvella::solarwinds {

namespace {

// DecodeActionProperties and GetActionProperties both hand this to their row helper, so a raw body
// and an already fetched answer fill an item in the same way.
void fillProperty(const nlohmann::json& row, GetActionPropertiesResponseItem& item) {
    item.PropertyName = detail::TextMember(row, "PropertyName");
}

}  // namespace

namespace detail {
GetActionPropertiesResponse DecodeActionProperties(std::string_view body) {
    return {DecodeRows<GetActionPropertiesResponseItem>(body, fillProperty)};
}
}  // namespace detail

Status SolarWindsClient::CreateActionProperty(std::int64_t actionId, const std::string& name,
                                              const std::string& value) const {
    // Doubled braces are fmt's way to write one literal brace. Both texts go through
    // JsonStringContent, because a bare quote would end the JSON string early: a"b is sent as
    // a\"b.
    auto request = fmt::format(
        "{{\n    \"ActionID\": {},\n    \"PropertyName\": \"{}\",\n    \"PropertyValue\": \"{}\"\n"
        "    }}",
        actionId, JsonStringContent(name), JsonStringContent(value));
    auto uri =
        detail::Create(*this, "action property creation", "Orion.ActionsProperties", request);
    // The new entity's URI is dropped here; the caller learns only that the creation succeeded or
    // why it failed.
    if (!uri) return std::unexpected(uri.error());
    return {};
}

Result<GetActionPropertiesResponse> SolarWindsClient::GetActionProperties(
    std::int64_t actionId) const {
    // An integer needs no quoting or escaping inside the query text.
    auto swql = fmt::format("SELECT PropertyName FROM Orion.ActionsProperties WHERE ActionID = {}",
                            actionId);
    auto answer = detail::Query(*this, "action property fetch", swql);
    if (!answer) return std::unexpected(answer.error());
    return GetActionPropertiesResponse{
        detail::RowsOf<GetActionPropertiesResponseItem>(*answer, fillProperty)};
}

}  // namespace orvella::solarwinds
