// Properties of alert actions: reading, creating and rewriting them.
#include <fmt/format.h>

#include "solarwinds/client.h"
#include "solarwinds/request.h"

namespace orvella::solarwinds {
namespace {

// One table for the query and for reading its rows, which keeps the two in step. The Uri column is
// fetched as well because UpdateActionProperty addresses a property by its URI.
constexpr std::array<detail::Column<ActionPropertyRow>, 3> kPropertyColumns{{
    {"PropertyName", &ActionPropertyRow::PropertyName},
    {"PropertyValue", &ActionPropertyRow::PropertyValue},
    {"Uri", &ActionPropertyRow::URI},
}};

}  // namespace

namespace detail {
std::optional<GetActionPropertiesResponse> DecodeActionProperties(std::string_view body) {
    return ReadResponse<GetActionPropertiesResponse>(body, kPropertyColumns);
}
}  // namespace detail

Result<GetActionPropertiesResponse> SolarWindsClient::GetActionProperties(
    std::int64_t actionId) const {
    // Filters by action alone, so the caller gets the action's properties together and picks by
    // name.
    auto swql = fmt::format("SELECT {} FROM Orion.ActionsProperties WHERE ActionID = {}",
                            detail::SelectList(kPropertyColumns), actionId);
    return detail::Query(*this, "action property fetch", swql, detail::DecodeActionProperties);
}

Status SolarWindsClient::CreateActionProperty(std::int64_t actionId, const std::string& name,
                                              const std::string& value) const {
    // The template holds the quotes, so JsonStringContent has to supply only what stands between
    // them. Name and value both go through it; a raw double quote in either would end the JSON
    // string early.
    auto request = fmt::format(
        "{{\n    \"ActionID\": {},\n    \"PropertyName\": \"{}\",\n    \"PropertyValue\": \"{}\"\n"
        "    }}",
        actionId, JsonStringContent(name), JsonStringContent(value));
    auto uri =
        detail::Create(*this, "action property creation", "Orion.ActionsProperties", request);
    if (!uri) return std::unexpected(uri.error());
    return {};
}

Status SolarWindsClient::UpdateActionProperty(const std::string& uri,
                                              const std::string& value) const {
    // Update takes the new value as JSON text, not as a plain string, hence the quotes added
    // around the content here. EnableAction passes a bare true the same way.
    return detail::Update(*this, "action property update", uri, "PropertyValue",
                          "\"" + JsonStringContent(value) + "\"");
}

}  // namespace orvella::solarwinds
