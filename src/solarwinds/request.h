// The request convention and answer decoding shared by the SWIS operations. Internal to the
// client; the tests and the fuzzer read the decoders directly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "solarwinds/client.h"

namespace orvella::solarwinds::detail {

// Sends one request for the operation that `stage` names in its error texts ("alert fetch"):
// basic authentication from the client's user name and password and "Content-Type:
// application/json" on every request. Returns the body of a 200 answer; otherwise the stage's
// forming, unreachable or invalid-response text, with the cause logged at debug level and kept in
// the error's `cause` and `httpStatus` (401, 403, 404 and 5xx each have a cause). A transient
// failure (the transport's own verdict, or a 5xx answer) is sent again up to the transport's
// RetryLimit times after a short wait; each retry is logged at debug level.
Result<std::string> Send(const SolarWindsClient& client, std::string_view stage,
                         std::string_view method, std::string url,
                         std::optional<std::string> body = std::nullopt);

// Sends a creation of `entity` ("Orion.Actions") with `request` as its body. The 200 answer must
// be a JSON string holding the new entity's swis:// URI (DecodeCreatedUri); anything else is the
// stage's invalid-response text. Returns the URI.
Result<std::string> Create(const SolarWindsClient& client, std::string_view stage,
                           std::string_view entity, std::string request);

// Sends an update of the entity at `uri`: a POST of the one changed `member` with `value`, which
// must already be JSON text. The answer is not read.
Status Update(const SolarWindsClient& client, std::string_view stage, std::string_view uri,
              std::string_view member, std::string_view value);

// `base` + "/SolarWinds/InformationService/v3/Json/" + `path`, nothing added or removed.
std::string ServiceUrl(std::string_view base, std::string_view path);

// The query URL for `swql`, every space written as "%20" and nothing else encoded.
std::string QueryUrl(std::string_view base, std::string_view swql);

// The value of an "Authorization" header for basic authentication.
std::string BasicAuthorization(std::string_view user, std::string_view password);

// One member each row of a query answer is read for, and the row field it fills. A member is
// found by its key: an exact match first, otherwise one that differs only in letter case (the
// first such key in byte order when there are several). A member of another type, a number with
// a fraction or beyond the signed 64-bit range gives zero or empty; a flag is true only for JSON
// true, "true" in any letter case, or a number other than 0.
template <class Row>
struct Column {
    std::string_view key;
    std::variant<std::int64_t Row::*, std::string Row::*, bool Row::*> field;
};

// The SELECT list of a query that reads `columns`: their keys joined by ",".
template <class Row, std::size_t N>
std::string SelectList(const std::array<Column<Row>, N>& columns) {
    std::string list;
    for (const auto& column : columns) {
        if (!list.empty()) list += ',';
        list += column.key;
    }
    return list;
}

// What the reader below needs of a column: its key and what its value becomes.
enum class CellKind { Integer, Text, Flag };
struct CellSpec {
    std::string_view key;
    CellKind kind;
};
// One member's value as read for its column; monostate where the row has no such member or is
// not an object (read as zero, empty, false).
using Cell = std::variant<std::monostate, std::int64_t, std::string, bool>;

// Receives the rows of the "results" array one at a time, as they are read.
class RowSink {
  public:
    // A "results" member begins: rows of an earlier one (a repeated key) no longer count.
    virtual void Restart() = 0;
    // One row, a cell per column in the order given.
    virtual void Take(std::span<Cell> cells) = 0;

  protected:
    ~RowSink() = default;
};

inline constexpr std::size_t kMaxColumns = 8;

// Reads the first JSON value of `body` (anything after it is ignored) as a query answer: an object
// whose "results" member (the last one, when the key repeats) is an array. Each element of that
// array goes to `sink` as it is read; an element that is not an object gives a row of empty cells.
// The body is read in place and no document is built, so that a large answer costs its rows and
// nothing more. False when the body is no query answer; the sink may have received rows then.
bool ReadQueryAnswer(std::string_view body, std::span<const CellSpec> columns, RowSink& sink);

// How many rows a query answer holds; nothing when the body is no query answer.
std::optional<std::size_t> CountRows(std::string_view body);

// The rows of a query answer as `Row` values, each field filled from its column; nothing when the
// body is no query answer.
template <class Row, std::size_t N>
std::optional<std::vector<Row>> ReadRows(std::string_view body,
                                         const std::array<Column<Row>, N>& columns) {
    static_assert(N <= kMaxColumns);
    std::array<CellSpec, N> specs;
    for (std::size_t i = 0; i < N; ++i) {
        specs[i] = {columns[i].key, static_cast<CellKind>(columns[i].field.index())};
    }
    struct Rows final : RowSink {
        const std::array<Column<Row>, N>& columns;
        std::vector<Row> rows;
        explicit Rows(const std::array<Column<Row>, N>& c) : columns(c) {}
        void Restart() override { rows.clear(); }
        void Take(std::span<Cell> cells) override {
            Row& row = rows.emplace_back();
            for (std::size_t i = 0; i < N; ++i) {
                std::visit(
                    [&row, &cell = cells[i]](auto field) {
                        using Value = std::remove_reference_t<decltype(row.*field)>;
                        if (auto* value = std::get_if<Value>(&cell)) row.*field = std::move(*value);
                    },
                    columns[i].field);
            }
        }
    } sink{columns};
    // Counted first, so that the rows take their own size and not the slack of a growing vector
    // (up to three times their size while it moves them).
    auto count = CountRows(body);
    if (!count) return std::nullopt;
    sink.rows.reserve(*count);
    if (!ReadQueryAnswer(body, specs, sink)) return std::nullopt;
    return std::move(sink.rows);
}

// The same as the response struct of a query.
template <class Response, class Row, std::size_t N>
std::optional<Response> ReadResponse(std::string_view body,
                                     const std::array<Column<Row>, N>& columns) {
    auto rows = ReadRows(body, columns);
    if (!rows) return std::nullopt;
    return Response{std::move(*rows)};
}

// The invalid-response error of a 200 answer, `body`, that is not what the operation expects (no
// query answer, no entity URI), also logged at debug level as `what`. A web page, or a server URL
// that holds the service's path, is named as the cause.
Error UnusableAnswer(const SolarWindsClient& client, std::string_view stage, std::string_view what,
                     std::string_view body);

// Sends the SWQL query by GET and decodes its 200 answer with `decode`, which gives nothing for a
// body that is no query answer; that is the stage's invalid-response text.
template <class Decode>
auto Query(const SolarWindsClient& client, std::string_view stage, std::string_view swql,
           Decode decode)
    -> Result<typename std::invoke_result_t<Decode, std::string_view>::value_type> {
    auto body = Send(client, stage, "GET", QueryUrl(client.Server().URL, swql));
    if (!body) return std::unexpected(body.error());
    auto answer = decode(std::string_view(*body));
    if (!answer) return std::unexpected(UnusableAnswer(client, stage, "query answer", *body));
    return std::move(*answer);
}

// The decoders of each query's answer: nothing when the body is no query answer.
std::optional<GetAlertsResponse> DecodeAlerts(std::string_view body);
std::optional<GetAlertDefinitionsResponse> DecodeAlertDefinitions(std::string_view body);
std::optional<GetActionsResponse> DecodeActions(std::string_view body);
std::optional<GetActionPropertiesResponse> DecodeActionProperties(std::string_view body);
std::optional<GetActionAssignmentsResponse> DecodeActionAssignments(std::string_view body);
std::optional<GetDeliveryCountsResponse> DecodeDeliveryCounts(std::string_view body);
std::optional<GetDeliveryRunsResponse> DecodeDeliveryRuns(std::string_view body);

// The SWQL expression of a window's start: ADDSECOND for minutes (SWQL documents no function that
// adds minutes), ADDHOUR for hours, ADDDAY for days, each applied to GETUTCDATE().
std::string HistoryWindowStart(const HistoryWindow& window);

// The URI a creation answer holds: the body's first JSON value (anything after it ignored) must
// be a string that begins with "swis://" (in any letter case) and goes on after it; empty when
// the body is anything else.
std::string DecodeCreatedUri(std::string_view body);

}  // namespace orvella::solarwinds::detail
