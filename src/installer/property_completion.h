// The properties of one action: creating them, completing an action that lacks some, writing back
// values that are not this tool's, and removing repeated ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "installer/alert_actions.h"
#include "installer/workflow_run.h"
#include "solarwinds/client.h"

namespace orvella::installer {

// Creates the properties in order, the first failure ending it. A creation refused
// because the property appeared meanwhile (another installer completing the same action) is no
// failure. Gives the number this call created.
Result<std::size_t> createProperties(const WorkflowRun& run, std::int64_t actionId,
                                     const std::vector<ActionProperty>& properties);

// Creates those of the six properties that `existing` lacks, as createProperties does.
Result<std::size_t> completeProperties(const WorkflowRun& run, std::int64_t actionId, bool reset,
                                       const std::vector<solarwinds::ActionPropertyRow>& existing);

// Writes back, each by an update of its row, the fixed values that are not this tool's and a
// request URL or body that is this tool's but for its line ends (`properties` as read before,
// repeated names resolved to their first row). Gives the number written.
Result<std::size_t> rewriteProperties(const WorkflowRun& run, std::string_view title, bool reset,
                                      const std::vector<solarwinds::ActionPropertyRow>& properties);

// Reads the action's properties again and deletes repeated ones, keeping the first listed; gives
// the number deleted.
Result<std::size_t> removeDuplicateProperties(const WorkflowRun& run, std::int64_t actionId);

}  // namespace orvella::installer
