// The stand-in's alert history as JSON: rows a test adds through the control interface or a saved
// state holds, and the rows that running an alert's actions records.
#pragma once

#include <cstdint>
#include <vector>

#include "swis-server/alert_firing.h"
#include "swis-server/swis_data.h"

namespace orvella::swis {

// Rows from `spec`: one object or an array of them, each with ActionID and EventType (integers),
// and optionally Message, TimeStamp (a time SwqlTime reads) or SecondsAgo (before `now`; the
// default is `now` itself), AccountID, AlertActiveID, AlertObjectID, and count (how many such
// rows, default 1). AlertHistoryID is left for the state to give.
Outcome<std::vector<HistoryEvent>> HistoryFromJson(const json& spec, std::int64_t now);

// A row as the state document and queries show it, TimeStamp written as the server writes times.
json HistoryToJson(const HistoryEvent& event);

// The row one action run records: EventType 6 when the target answered 2xx, otherwise 5 with a
// message naming the HTTP status or why no answer came.
HistoryEvent DeliveryEvent(const Delivery& delivery, const json& alert, std::int64_t now);

// The server clock now, in microseconds since 1970 UTC.
std::int64_t ServerNow();

}  // namespace orvella::swis
