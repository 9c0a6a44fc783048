// The alert definitions the stand-in server starts with: plausible names, severities, messages
// and object types, each with a current alert instance that the alert variables refer to.
#pragma once

#include <nlohmann/json.hpp>

namespace orvella::swis {

// `n` alert definitions with AlertID 1..n, as a JSON array of Orion.AlertConfigurations rows
// that also carry their instance's members (AlertObjectID 1000+n, captions, details link).
nlohmann::json SeedAlerts(int n);

}  // namespace orvella::swis
