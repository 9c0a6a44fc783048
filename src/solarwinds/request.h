// The request convention and answer decoding shared by the SWIS operations. Internal to the
// client; the tests read the decoders directly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "solarwinds/client.h"

namespace orvella::solarwinds::detail {

// Sends one request for the operation that `stage` names in its error texts ("alert fetch"):
// basic authentication from the client's Username and Password and "Content-Type:
// application/json" on every request. Returns the body of a 200 answer; otherwise the stage's
// forming, unreachable or invalid-response text, with the cause logged at debug level and kept in
// the error's `cause` (401 and 403 are AuthenticationRefused). A transient failure (the
// transport's own verdict, or a 5xx answer) is sent again up to the transport's RetryLimit times
// after a short wait; each retry is logged at debug level.
Result<std::string> Send(const SolarWindsClient& client, std::string_view stage,
                         std::string_view method, std::string url,
                         std::optional<std::string> body = std::nullopt);

// `base` + "/SolarWinds/InformationService/v3/Json/" + `path`, nothing added or removed.
std::string ServiceUrl(std::string_view base, std::string_view path);

// The query URL for `swql`, every space written as "%20" and nothing else encoded.
std::string QueryUrl(std::string_view base, std::string_view swql);

// The value of an "Authorization" header for basic authentication.
std::string BasicAuthorization(std::string_view user, std::string_view password);

// The first JSON value of `body`, anything after it ignored; nothing when there is none.
std::optional<nlohmann::json> ReadJsonValue(std::string_view body);

// The rows of the "results" array of a query answer, each handed to `fill` to make one row.
// A row that is not an object gives a row with every field zero or empty.
template <class Row, class Fill>
std::vector<Row> DecodeRows(std::string_view body, Fill fill) {
    std::vector<Row> rows;
    auto answer = ReadJsonValue(body);
    if (!answer || !answer->is_object()) return rows;
    auto results = answer->find("results");
    if (results == answer->end() || !results->is_array()) return rows;
    for (const auto& item : *results) {
        Row row;
        if (item.is_object()) fill(item, row);
        rows.push_back(std::move(row));
    }
    return rows;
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

// The text of a creation answer: the body read as one JSON string, or empty when it is not one.
std::string DecodeCreatedUri(std::string_view body);

}  // namespace orvella::solarwinds::detail
