// The deliveries: a fixed number of queries, the counting and ordering done by the server.
#include "installer/status_deliveries.h"

#include <charconv>

#include <fmt/format.h>

#include "installer/status.h"

namespace orvella::installer {
namespace {

using solarwinds::HistoryWindow;
using solarwinds::SolarWindsClient;

// These two values are compared with EventType both in the grouped counts and in the latest run; a
// row with another value adds to neither count.
constexpr std::int64_t kFailed = 5;
constexpr std::int64_t kSucceeded = 6;
// The longest window, in each unit: 365 days.
constexpr std::int64_t kMostMinutes = 365 * 24 * 60;

std::optional<HistoryWindow::Unit> unitOf(char letter) {
    switch (letter) {
        case 'm':
            return HistoryWindow::Unit::Minutes;
        case 'h':
            return HistoryWindow::Unit::Hours;
        case 'd':
            return HistoryWindow::Unit::Days;
        default:
            return std::nullopt;
    }
}

// Minutes leaves the switch by break and gets 1, so the result is at least 1 and can be divided
// by.
std::int64_t minutesPer(HistoryWindow::Unit unit) {
    switch (unit) {
        case HistoryWindow::Unit::Hours:
            return 60;
        case HistoryWindow::Unit::Days:
            return 24 * 60;
        case HistoryWindow::Unit::Minutes:
            break;
    }
    return 1;
}

// The counts answer covers all the actions asked about, so rows of other ActionIDs are skipped. An
// empty LastTime leaves lastSuccess unset. The time of a failure is not taken here, since
// readAction gets it together with its message.
void addCounts(const solarwinds::GetDeliveryCountsResponse& counts, ActionStatus& action,
               Deliveries& deliveries) {
    for (const auto& row : counts.Results) {
        if (row.ActionID != action.actionIds.front()) continue;
        if (row.EventType == kSucceeded) {
            deliveries.succeeded += row.Runs;
            if (!row.LastTime.empty()) deliveries.lastSuccess = row.LastTime;
        } else if (row.EventType == kFailed) {
            deliveries.failed += row.Runs;
        }
    }
}

// Counts, the latest run and the latest failure of one action, into `deliveries`.
Status readAction(const SolarWindsClient& client, const HistoryWindow& window,
                  const solarwinds::GetDeliveryCountsResponse& counts, ActionStatus& action,
                  Deliveries& deliveries) {
    addCounts(counts, action, deliveries);
    std::int64_t id = action.actionIds.front();
    // The last argument set to false asks for the latest run of whatever outcome, true for the
    // latest failure only. Both are needed: after three failures and then a success, lastFailure
    // is set but latestFailed stays false.
    auto latest = client.GetLatestDelivery(id, window, false);
    if (!latest) return std::unexpected(latest.error());
    auto failure = client.GetLatestDelivery(id, window, true);
    if (!failure) return std::unexpected(failure.error());
    if (!failure->Results.empty()) {
        const auto& run = failure->Results.front();
        deliveries.lastFailure = DeliveryRun{run.TimeStamp, run.Message};
    }
    deliveries.latestFailed =
        !latest->Results.empty() && latest->Results.front().EventType == kFailed;
    return {};
}

// Stops at the first query that fails, when an earlier action may already hold its deliveries;
// ReadDeliveries clears those.
Status readAll(const SolarWindsClient& client, const HistoryWindow& window,
               IntegrationStatus& status) {
    std::vector<std::int64_t> ids;
    for (const auto& action : status.actions) {
        // actionIds.front() needs a non-empty list, which Found() ensures here and again in the
        // loop below.
        if (action.Found()) ids.push_back(action.actionIds.front());
    }
    // With no action found, no query is sent and the status stays as it was.
    if (ids.empty()) return {};
    auto since = client.GetHistoryWindowStart(window);
    if (!since) return std::unexpected(since.error());
    auto counts = client.GetDeliveryCounts(ids, window);
    if (!counts) return std::unexpected(counts.error());
    for (auto& action : status.actions) {
        if (!action.Found()) continue;
        Deliveries deliveries;
        deliveries.since = *since;
        if (Status read = readAction(client, window, *counts, action, deliveries); !read)
            return read;
        action.deliveries = std::move(deliveries);
    }
    return {};
}

}  // namespace

// The length check guarantees at least one digit position, so digits.front() is valid below.
std::optional<HistoryWindow> ParseHistoryWindow(std::string_view text) {
    if (text.size() < 2) return std::nullopt;
    auto unit = unitOf(text.back());
    std::string_view digits = text.substr(0, text.size() - 1);
    std::int64_t count = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
    // The unit is tested first because *unit is read later in the same condition. The end check
    // refuses "7xd", and count < 1 refuses "0d" and "-3h". Dividing the limit instead of
    // multiplying the count cannot overflow: for "d" it is 525600 / 1440 = 365, so "365d" passes
    // and "366d" does not.
    if (!unit || error != std::errc() || end != digits.data() + digits.size() || count < 1 ||
        count > kMostMinutes / minutesPer(*unit) || digits.front() == '+')
        return std::nullopt;
    return HistoryWindow{count, *unit};
}

void ReadDeliveries(const SolarWindsClient& client, const HistoryWindow& window,
                    IntegrationStatus& status) {
    if (Status read = readAll(client, window, status); !read) {
        // All or nothing: deliveries already stored for the first action go too when the second
        // one's queries fail.
        for (auto& action : status.actions) action.deliveries.reset();
        const Error& error = read.error();
        // A status of 0 adds no HTTP suffix to the text.
        status.deliveriesUnread = error.httpStatus != 0
                                      ? fmt::format("{} (HTTP {})", error.text, error.httpStatus)
                                      : error.text;
    }
}

}  // namespace orvella::installer
