/*
 * Converts between alert history rows and JSON, and turns the outcome of an action's request into
 * such a row. HistoryFromJson validates each row through eventOf and countOf and then repeats it
 * as often as asked; the first error ends the whole conversion. The caller passes in the current
 * time, so rows made in one call share the same reference point. Times are whole microseconds
 * internally and become text only in HistoryToJson.
 */
#include "swis-server/alert_history.h"

#include <chrono>

#include "swis-server/swql.h"

namespace orvella::swis {
namespace {

// The most rows one spec may ask for, so that a typo cannot exhaust the test machine's memory.
constexpr std::int64_t kMostRowsPerSpec = 10'000'000;

// TimeStamp takes precedence: when it is present, SecondsAgo is not even checked.
Outcome<std::int64_t> timeOf(const json& spec, std::int64_t now) {
    if (const json* text = Member(spec, "TimeStamp")) {
        auto time = SwqlTime(*text);
        if (!time)
            return std::unexpected(
                BadRequest("TimeStamp must be a time such as "
                           "2024-05-01T10:20:30Z"));
        return *time;
    }
    if (const json* ago = Member(spec, "SecondsAgo")) {
        if (!ago->is_number()) return std::unexpected(BadRequest("SecondsAgo must be a number"));
        // Seconds may be fractional and are scaled to microseconds, so 1.5 moves the time back by
        // 1500000. A negative number gives a time after now.
        return now - static_cast<std::int64_t>(ago->get<double>() * 1e6);
    }
    return now;
}

Outcome<std::int64_t> countOf(const json& spec) {
    const json* count = Member(spec, "count");
    if (!count) return 1;
    // The integer test comes first, so 2.0 is refused although its value is whole. Zero is allowed
    // and yields no rows.
    if (!count->is_number_integer() || count->get<std::int64_t>() < 0 ||
        count->get<std::int64_t>() > kMostRowsPerSpec)
        return std::unexpected(BadRequest("count must be a whole number from 0 to 10000000"));
    return count->get<std::int64_t>();
}

Outcome<HistoryEvent> eventOf(const json& spec, std::int64_t now) {
    if (!spec.is_object()) return std::unexpected(BadRequest("A history row must be an object"));
    HistoryEvent event;
    auto action = RequiredInteger(spec, "ActionID");
    if (!action) return std::unexpected(action.error());
    auto type = RequiredInteger(spec, "EventType");
    if (!type) return std::unexpected(type.error());
    auto time = timeOf(spec, now);
    if (!time) return std::unexpected(time.error());
    event.ActionID = *action;
    event.EventType = *type;
    event.TimeStamp = *time;
    if (const json* message = Member(spec, "Message")) event.Message = StoredText(*message);
    // Each pair ties a member of event to its JSON name, so the loop writes straight into event.
    // The values are taken over as they are, without a type check, and an absent one keeps the
    // member's default.
    for (auto [field, name] : {std::pair{&event.AccountID, "AccountID"},
                               std::pair{&event.AlertActiveID, "AlertActiveID"},
                               std::pair{&event.AlertObjectID, "AlertObjectID"}}) {
        if (const json* value = Member(spec, name)) *field = *value;
    }
    return event;
}

// The URL is left out of the messages: it may carry a token.
std::string failureMessage(const Delivery& delivery) {
    if (!delivery.error.empty()) return "HTTP request failed: " + delivery.error;
    return "HTTP request failed: the server answered HTTP " + std::to_string(delivery.status);
}

}  // namespace

Outcome<std::vector<HistoryEvent>> HistoryFromJson(const json& spec, std::int64_t now) {
    std::vector<HistoryEvent> events;
    // A single object is wrapped in an array so that both forms share one loop.
    for (const json& row : spec.is_array() ? spec : json::array({spec})) {
        auto event = eventOf(row, now);
        // Rows collected so far are dropped with the error, so a caller gets either all the rows
        // or none.
        if (!event) return std::unexpected(event.error());
        // The count is checked after the row itself, so a row with count 0 must still be valid.
        auto count = countOf(row);
        if (!count) return std::unexpected(count.error());
        events.insert(events.end(), static_cast<std::size_t>(*count), *event);
    }
    return events;
}

json HistoryToJson(const HistoryEvent& event) {
    return {{"AlertHistoryID", event.AlertHistoryID},
            {"EventType", event.EventType},
            {"Message", event.Message},
            {"TimeStamp", FormatSwqlTime(event.TimeStamp)},
            {"AccountID", event.AccountID},
            {"AlertActiveID", event.AlertActiveID},
            {"AlertObjectID", event.AlertObjectID},
            {"ActionID", event.ActionID}};
}

HistoryEvent DeliveryEvent(const Delivery& delivery, const json& alert, std::int64_t now) {
    HistoryEvent event;
    // A delivery without an answer has status 0 and fails here too. A 204 is recorded as type 6,
    // while a 302 or 404 becomes type 5 with the status in its message.
    bool succeeded = delivery.error.empty() && delivery.status >= 200 && delivery.status <= 299;
    event.EventType = succeeded ? 6 : 5;
    event.Message =
        succeeded ? "HTTP request sent: the server answered HTTP " + std::to_string(delivery.status)
                  : failureMessage(delivery);
    event.TimeStamp = now;
    event.AccountID = "";
    // An alert without this field gives null in the row. AlertHistoryID is not set here.
    event.AlertActiveID = alert.value("AlertActiveID", json());
    event.AlertObjectID = alert.value("AlertObjectID", json());
    event.ActionID = delivery.actionId;
    return event;
}

std::int64_t ServerNow() {
    // The cast fixes the unit at microseconds whatever the tick of the platform's system clock.
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace orvella::swis
