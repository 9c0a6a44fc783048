// Deleting rows that may already be gone: what an install found twice, and actions replaced.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "installer/action_step.h"
#include "installer/task_runner.h"
#include "installer/workflow_run.h"
#include "solarwinds/client.h"

namespace orvella::installer {

// Deletes the actions; one that is already gone when the title is looked up again counts as
// deleted by another run. Adds those it deleted to the tally.
Status removeActions(const WorkflowRun& run, std::string_view title,
                     const std::vector<FoundAction>& actions);

// Deletes each of `uris` (on `runner` when given, otherwise one after another). A deletion that
// fails counts only when `listNow`, one fresh look at the server taken after every deletion has
// ended, still lists its URI, or when that look fails too (then the first deletion's failure is
// the one returned: the look only checks it). Gives the number this call deleted. The one place
// where a row already gone counts as deleted: by another run, or by this one's other tasks.
Result<std::size_t> deleteEach(const solarwinds::SolarWindsClient& client,
                               const std::vector<std::string>& uris,
                               const std::function<Result<std::vector<std::string>>()>& listNow,
                               TaskRunner* runner = nullptr);

}  // namespace orvella::installer
