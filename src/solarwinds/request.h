// The request convention and answer decoding shared by the SWIS operations. Internal to the
// client; the tests read the decoders directly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "solarwinds/client.h"

namespace orvella::solarwinds::detail {

// Sends one request for the operation that `stage` names in its error texts ("alert fetch"):
// basic authentication from the client's Username and Password and "Content-Type:
// application/json" on every request. Returns the body of a 200 answer; otherwise the stage's
// forming, unreachable or invalid-response text, with the cause logged at debug level and kept in
// the error's `cause` and `httpStatus` (401, 403, 404 and 5xx each have a cause). A transient
// failure (the transport's own verdict, or a 5xx answer) is sent again up to the transport's
// RetryLimit times after a short wait; each retry is logged at debug level.
Result<std::string> Send(const SolarWindsClient& client, std::string_view stage,
                         std::string_view method, std::string url,
                         std::optional<std::string> body = std::nullopt);

// Sends the SWQL query by GET. The 200 answer must be a JSON object with a "results" array
// (IsQueryAnswer); anything else is the stage's invalid-response text. Returns the answer.
Result<nlohmann::json> Query(const SolarWindsClient& client, std::string_view stage,
                             std::string_view swql);

// Sends a creation of `entity` ("Orion.Actions") with `request` as its body. The 200 answer must
// be a JSON string holding the new entity's swis:// URI (DecodeCreatedUri); anything else is the
// stage's invalid-response text. Returns the URI.
Result<std::string> Create(const SolarWindsClient& client, std::string_view stage,
                           std::string_view entity, std::string request);

// Whether a decoded answer is a query answer: an object whose "results" is an array.
bool IsQueryAnswer(const nlohmann::json& answer);

// `base` + "/SolarWinds/InformationService/v3/Json/" + `path`, nothing added or removed.
std::string ServiceUrl(std::string_view base, std::string_view path);

// The query URL for `swql`, every space written as "%20" and nothing else encoded.
std::string QueryUrl(std::string_view base, std::string_view swql);

// The value of an "Authorization" header for basic authentication.
std::string BasicAuthorization(std::string_view user, std::string_view password);

// The first JSON value of `body`, anything after it ignored; nothing when there is none.
std::optional<nlohmann::json> ReadJsonValue(std::string_view body);

// The rows of the "results" array of a query answer, each handed to `fill` to make one row.
// A row that is not an object gives a row with every field zero or empty; an answer that is not a
// query answer gives no rows.
template <class Row, class Fill>
std::vector<Row> RowsOf(const nlohmann::json& answer, Fill fill) {
    std::vector<Row> rows;
    if (!IsQueryAnswer(answer)) return rows;
    const auto& results = answer["results"];
    rows.reserve(results.size());
    for (const auto& item : results) {
        Row row;
        if (item.is_object()) fill(item, row);
        rows.push_back(std::move(row));
    }
    return rows;
}

// The same from the text of an answer.
template <class Row, class Fill>
std::vector<Row> DecodeRows(std::string_view body, Fill fill) {
    auto answer = ReadJsonValue(body);
    if (!answer) return {};
    return RowsOf<Row>(*answer, fill);
}

// A row member read by its key (an exact match first, otherwise one that differs only in letter
// case). A member of another type, a number with a fraction or beyond the signed 64-bit range
// gives zero or empty.
std::int64_t IntegerMember(const nlohmann::json& row, std::string_view key);
std::string TextMember(const nlohmann::json& row, std::string_view key);

GetAlertsResponse DecodeAlerts(std::string_view body);
GetActionsResponse DecodeActions(std::string_view body);
GetActionAssignmentsResponse DecodeActionAssignments(std::string_view body);
GetActionPropertiesResponse DecodeActionProperties(std::string_view body);
GetActionRecordsResponse DecodeActionRecords(std::string_view body);

// The URI a creation answer holds: the body read as one JSON string that begins with "swis://"
// (in any letter case) and goes on after it; empty when the body is anything else.
std::string DecodeCreatedUri(std::string_view body);

}  // namespace orvella::solarwinds::detail
