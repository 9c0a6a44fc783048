// What an action is made of: the six properties an install writes, from the Orvella target.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "installer/orvella_target.h"

namespace orvella::installer {

struct ActionProperty {
    std::string name;
    std::string value;
};

// The body the server posts to the Orvella endpoint when the alert fires (or, with `reset`,
// resets), its macros filled in by the server. `appKey` goes in as JSON string content.
std::string RequestBody(std::string_view appKey, bool reset);

// "<base>/solarwinds/alerts?access_token=<token>", the token percent-encoded as a query value.
std::string RequestUrl(std::string_view base, std::string_view token);

// The names of the six properties, in the order they are created.
const std::array<std::string_view, 6>& ActionPropertyNames();

// The six properties of a new action, in the order they are created. Both actions send to the
// same endpoint, the Orvella API URL in its normal form (NormalizeEndpoint).
std::vector<ActionProperty> ActionProperties(const OrvellaTarget& target, bool reset);

}  // namespace orvella::installer
