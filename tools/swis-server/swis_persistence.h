// The whole state as one JSON document, the form the control interface and the --state file use:
// {"alerts":[...],"actions":[...],"properties":[...],"assignments":[...]}, where actions also
// carry their Uri.
#pragma once

#include <nlohmann/json.hpp>

#include "swis-server/swis_data.h"

namespace orvella::swis {

nlohmann::json DumpData(const SwisData& data);

// Reads such a document (a missing list counts as empty); new IDs follow the highest loaded
// ones. Fails on the first row that lacks a key or has a member of the wrong type.
Outcome<SwisData> LoadData(const nlohmann::json& document);

}  // namespace orvella::swis
