// Runs the HTTP-request actions of an alert the way the SWIS server does when an alert fires or
// resets: expands the alert variables in the stored URL and body, then sends the request.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "swis-server/swis_state.h"

namespace orvella::swis {

// Replaces "${N=Alerting;M=<variable>}" with the alert's value and "${N=SWQL;M=<query>}" with
// the first value of the query's first row, expanding nested variables first. Values are
// inserted raw, without escaping for JSON or anything else; a variable that cannot be resolved
// stays as written. Inserted values are not expanded again.
std::string ExpandAlertVariables(std::string_view text, const nlohmann::json& alert,
                                 const SwisState& state);

struct Delivery {
    std::int64_t actionId = 0;
    std::string url;
    int status = 0;     // the endpoint's answer, 0 when none came
    std::string error;  // why nothing was sent or no answer came
};

// Runs every HTTP-request action assigned to `alertId` in `category`. Only loopback targets are
// contacted; others are refused.
std::vector<Delivery> FireAlert(const SwisState& state, const nlohmann::json& alert,
                                std::string_view category);

nlohmann::json DeliveriesToJson(const std::vector<Delivery>& deliveries);

}  // namespace orvella::swis
