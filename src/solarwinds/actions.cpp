// Alert actions: looking them up by title, creating them and enabling them.
#include <algorithm>
#include <charconv>
#include <string>

#include <fmt/format.h>

#include "logging/log.h"
#include "solarwinds/client.h"
#include "solarwinds/request.h"

namespace orvella::solarwinds {
namespace {

// Includes the "=", so ParseActionID can start reading right after it.
constexpr std::string_view kActionIdMarker = "ActionID=";

using Action = GetActionsResponseItem;
// The title is not selected, since the query already filters on it; Uri is what EnableAction needs
// to address the action.
constexpr std::array<detail::Column<Action>, 3> kActionColumns{{
    {"Uri", &Action::URI},
    {"ActionTypeID", &Action::ActionTypeID},
    {"Enabled", &Action::Enabled},
}};

// The new action's request: the literal layout the server has always been sent, with the title
// as JSON string content.
std::string actionTemplate(std::string_view name) {
    // Enabled is true from the start, so a newly created action needs no EnableAction call. The
    // doubled braces come out as single ones.
    return fmt::format(
        "{{\n  \"ActionTypeID\": \"SendHttpRequest\",\n  \"Title\": \"{}\",\n"
        "  \"Description\": \"Send Alerts to TestAct\",\n  \"Enabled\": true,\n"
        "  \"SortOrder\": 0\n  }}",
        JsonStringContent(name));
}

}  // namespace

namespace detail {
std::optional<GetActionsResponse> DecodeActions(std::string_view body) {
    return ReadResponse<GetActionsResponse>(body, kActionColumns);
}
}  // namespace detail

// Reads the number after the first marker, which must run to the end of the text or to another
// marker: "x/ActionID=42" gives 42, "ActionID=7ActionID=8" gives 7, and "ActionID=42/y" gives
// nothing.
std::optional<std::int64_t> ParseActionID(std::string_view uri) {
    auto marker = uri.find(kActionIdMarker);
    if (marker == std::string_view::npos) return std::nullopt;
    std::string_view piece = uri.substr(marker + kActionIdMarker.size());
    piece = piece.substr(0, piece.find(kActionIdMarker));
    std::string_view digits = piece;
    // Drops one sign for the digit test only, so "-5" passes, while "+-5" and a lone "-" fail.
    if (digits.starts_with('+') || digits.starts_with('-')) digits.remove_prefix(1);
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    if (piece.starts_with('+')) piece = digits;  // from_chars reads a "-" sign only
    std::int64_t id = 0;
    auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), id);
    // The digits are known to be good by now, so this catches overflow: 9223372036854775808, one
    // above the 64-bit maximum, gives nothing.
    if (error != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
    return id;
}

// Nothing limits the query to one row, so callers must expect none or several.
Result<GetActionsResponse> SolarWindsClient::GetActionsByTitle(const std::string& title) const {
    auto swql = fmt::format("SELECT {} FROM Orion.Actions WHERE Title = '{}'",
                            detail::SelectList(kActionColumns), title);
    return detail::Query(*this, "action fetch", swql, detail::DecodeActions);
}

Result<std::int64_t> SolarWindsClient::CreateAction(const std::string& name) const {
    logging::Debugf("Creating action '%s'...", name);
    auto uri = detail::Create(*this, "action creation", "Orion.Actions", actionTemplate(name));
    if (!uri) return std::unexpected(uri.error());
    auto id = ParseActionID(*uri);
    // Create has already succeeded at this point, so this failure does not mean that no action was
    // made on the server.
    if (!id) return Fail("Error parsing response from SolarWinds server (during action creation)");
    return *id;
}

Status SolarWindsClient::EnableAction(const std::string& uri) const {
    logging::Debugf("Enabling action %s...", uri);
    // The value is JSON text: an unquoted true is a boolean, where quotes would make it a string.
    return detail::Update(*this, "action update", uri, "Enabled", "true");
}

}  // namespace orvella::solarwinds
