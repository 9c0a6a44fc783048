// The steps of the install workflow, apart so that tests can run them one by one. Each acts on
// the connection settings it is given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "installer/task_runner.h"
#include "solarwinds/client.h"

namespace orvella::installer {

inline constexpr std::string_view kTriggerActionTitle = "Send to Orvella - Trigger";
inline constexpr std::string_view kResetActionTitle = "Send to Orvella - Reset";

struct ActionProperty {
    std::string name;
    std::string value;
};

// The body the server posts to the Orvella endpoint when the alert fires (or, with `reset`,
// resets), its macros filled in by the server. `appKey` goes in as JSON string content.
std::string RequestBody(std::string_view appKey, bool reset);

// "<base>/solarwinds/alerts?access_token=<token>", the token percent-encoded as a query value.
std::string RequestUrl(std::string_view base, std::string_view token);

// The six properties of a new action, in the order they are created.
std::vector<ActionProperty> ActionProperties(const solarwinds::SolarWindsClient& settings,
                                             bool reset);

// Find or create the action, complete its properties, then assign it to every alert definition.
// Assignment requests run on `runner`, which bounds how many are in flight.
Status createOrvellaTriggerAction(const solarwinds::SolarWindsClient& client,
                                  const solarwinds::GetAlertsResponse& alerts, TaskRunner& runner);
Status createOrvellaResetAction(const solarwinds::SolarWindsClient& client,
                                const solarwinds::GetAlertsResponse& alerts, TaskRunner& runner);

// Creates the assignments of the action that are missing, one request each, on `runner`.
Status assignActionToAlerts(const solarwinds::SolarWindsClient& client, std::int64_t actionId,
                            const solarwinds::GetAlertsResponse& alerts, bool reset,
                            TaskRunner& runner);

// True when `assignments` holds the action's assignment to `parentId` in the category "Reset"
// (with `reset`) or "Trigger", the category compared exactly.
bool isActionAssigned(std::int64_t actionId, std::int64_t parentId, bool reset,
                      const solarwinds::GetActionAssignmentsResponse& assignments);

}  // namespace orvella::installer
