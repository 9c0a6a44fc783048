// The alert history: what the server recorded of each run of the actions, read by aggregates and
// single rows so that a long history never travels to this machine row by row.
#include <fmt/format.h>

#include "solarwinds/client.h"
#include "solarwinds/request.h"

namespace orvella::solarwinds {
namespace {

constexpr std::string_view kStage = "delivery history fetch";
// EventType of an action run: 5 failed, 6 succeeded.
constexpr std::string_view kActionRuns = "EventType IN (5, 6)";

// Runs and LastTime are not columns of the table but aliases given in the SELECT of
// GetDeliveryCounts, so renaming one means changing both places.
constexpr std::array<detail::Column<DeliveryCountItem>, 4> kCountColumns{{
    {"ActionID", &DeliveryCountItem::ActionID},
    {"EventType", &DeliveryCountItem::EventType},
    {"Runs", &DeliveryCountItem::Runs},
    {"LastTime", &DeliveryCountItem::LastTime},
}};
// GetLatestDelivery builds its SELECT list from this table too, so a column added here is both
// asked for and decoded.
constexpr std::array<detail::Column<DeliveryRunItem>, 3> kRunColumns{{
    {"EventType", &DeliveryRunItem::EventType},
    {"TimeStamp", &DeliveryRunItem::TimeStamp},
    {"Message", &DeliveryRunItem::Message},
}};

// Row type for the single computed value that GetHistoryWindowStart asks for; its column name must
// match the AS alias in that query.
struct WindowStart {
    std::string Since;
};
constexpr std::array<detail::Column<WindowStart>, 1> kWindowColumns{{
    {"Since", &WindowStart::Since},
}};

}  // namespace

namespace detail {
std::optional<GetDeliveryCountsResponse> DecodeDeliveryCounts(std::string_view body) {
    return ReadResponse<GetDeliveryCountsResponse>(body, kCountColumns);
}
std::optional<GetDeliveryRunsResponse> DecodeDeliveryRuns(std::string_view body) {
    return ReadResponse<GetDeliveryRunsResponse>(body, kRunColumns);
}

// Gives a SWQL expression rather than a time, so the window is counted back from the server's
// clock and not this machine's. Minutes are turned into seconds: a count of 90 yields
// ADDSECOND(-5400, GETUTCDATE()).
std::string HistoryWindowStart(const HistoryWindow& window) {
    switch (window.unit) {
        case HistoryWindow::Unit::Minutes:
            return fmt::format("ADDSECOND(-{}, GETUTCDATE())", window.count * 60);
        case HistoryWindow::Unit::Days:
            return fmt::format("ADDDAY(-{}, GETUTCDATE())", window.count);
        // Hours leaves the switch for the return below it, which keeps a return on every path
        // through the function.
        case HistoryWindow::Unit::Hours:
            break;
    }
    return fmt::format("ADDHOUR(-{}, GETUTCDATE())", window.count);
}
}  // namespace detail

// Orion.Engines always lists the server's own polling engine, so the answer has a row whatever
// the history holds.
Result<std::string> SolarWindsClient::GetHistoryWindowStart(const HistoryWindow& window) const {
    // TOP 1 keeps the answer to one row however many engines there are; the table's own columns
    // are not used, only the computed expression.
    auto swql = fmt::format("SELECT TOP 1 {} AS Since FROM Orion.Engines",
                            detail::HistoryWindowStart(window));
    auto rows = detail::Query(*this, kStage, swql, [](std::string_view body) {
        return detail::ReadRows(body, kWindowColumns);
    });
    if (!rows) return std::unexpected(rows.error());
    // No row and an empty value are both treated as an invalid answer, so a successful result is
    // never an empty string.
    if (rows->empty() || rows->front().Since.empty())
        return Fail(
            fmt::format("SolarWinds server returned an invalid response (during {})", kStage));
    return rows->front().Since;
}

Result<GetDeliveryCountsResponse> SolarWindsClient::GetDeliveryCounts(
    const std::vector<std::int64_t>& actionIds, const HistoryWindow& window) const {
    // Grouping by both columns gives an action up to two rows, one for its failed runs and one for
    // its succeeded ones. An action without a run in the window has no row at all, so a caller
    // must read a missing row as zero. The IDs 7 and 9 are written as IN (7, 9).
    auto swql = fmt::format(
        "SELECT ActionID, EventType, COUNT(AlertHistoryID) AS Runs, MAX(TimeStamp) AS LastTime "
        "FROM Orion.AlertHistory WHERE ActionID IN ({}) AND {} AND TimeStamp >= {} "
        "GROUP BY ActionID, EventType",
        fmt::join(actionIds, ", "), kActionRuns, detail::HistoryWindowStart(window));
    return detail::Query(*this, kStage, swql, detail::DecodeDeliveryCounts);
}

Result<GetDeliveryRunsResponse> SolarWindsClient::GetLatestDelivery(std::int64_t actionId,
                                                                    const HistoryWindow& window,
                                                                    bool failuresOnly) const {
    // The newest run comes first, and AlertHistoryID decides between runs that share a TimeStamp,
    // so the same history gives the same row each time. With failuresOnly the filter narrows from
    // both event types to 5, which finds the latest failure even when later runs succeeded.
    auto swql = fmt::format(
        "SELECT TOP 1 {} FROM Orion.AlertHistory WHERE ActionID = {} AND {} AND TimeStamp >= {} "
        "ORDER BY TimeStamp DESC, AlertHistoryID DESC",
        detail::SelectList(kRunColumns), actionId, failuresOnly ? "EventType = 5" : kActionRuns,
        detail::HistoryWindowStart(window));
    return detail::Query(*this, kStage, swql, detail::DecodeDeliveryRuns);
}

}  // namespace orvella::solarwinds
