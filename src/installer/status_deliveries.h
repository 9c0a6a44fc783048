// What the server itself recorded of the actions' runs (Orion.AlertHistory): within a window
// counted back from the server's clock, per action how many runs succeeded and failed, the latest
// success, the latest failure with the server's message, and whether the latest run failed.
// Reading it sends a fixed number of queries whatever the history holds: the window's start, one
// grouped count for both actions, and per action its latest run and its latest failure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "solarwinds/client.h"

namespace orvella::installer {

struct IntegrationStatus;

// One recorded run: its time as the server wrote it, and the server's message.
struct DeliveryRun {
    std::string time;
    std::string message;
};

struct Deliveries {
    std::string since;  // the window's start, as the server computed it
    std::int64_t succeeded = 0;
    std::int64_t failed = 0;
    std::optional<std::string> lastSuccess;
    std::optional<DeliveryRun> lastFailure;
    // The latest run in the window failed: the integration is not delivering.
    bool latestFailed = false;

    bool NoneRecorded() const { return succeeded == 0 && failed == 0; }
};

// The window `text` names: a whole number followed by "m", "h" or "d" ("30m", "12h", "7d"), of at
// most 365 days; nothing for any other form.
std::optional<solarwinds::HistoryWindow> ParseHistoryWindow(std::string_view text);

// Reads the deliveries of every action found in `status`. When the server refuses or fails a
// query, no action gets deliveries and `status.deliveriesUnread` holds the failure's text.
void ReadDeliveries(const solarwinds::SolarWindsClient& client,
                    const solarwinds::HistoryWindow& window, IntegrationStatus& status);

}  // namespace orvella::installer
