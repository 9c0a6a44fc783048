// The install and uninstall workflows. Each acts on the SWIS connection it is given (and the
// install on the Orvella target beside it), which callers must not change while it runs, and
// returns the first failure as one fixed sentence.
// Nothing created or deleted is rolled back; an install removes only duplicates of what it makes.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "core/error.h"
#include "installer/orvella_target.h"
#include "installer/summary.h"
#include "solarwinds/client.h"

namespace orvella::installer {

// Told what a workflow is doing and, where it counts, how far it got: ("Assigning actions", 1234,
// 20000), or a total of 0 when the activity has no count ("Checking actions"). It is called from
// the workflow's tasks, several at once, so it must be safe to call from any thread, and quick:
// it runs once per assignment.
using ProgressCallback =
    std::function<void(std::string_view activity, std::size_t done, std::size_t total)>;

// Told, once per event, of a change the user should know of beyond the summary ("Send to Orvella -
// Trigger was disabled and is enabled again"). Called from the workflow's tasks.
using NoticeCallback = std::function<void(std::string_view text)>;

struct InstallOptions {
    // Delete the actions of both titles first and install afresh, whatever settings they carry.
    bool replace = false;
    ProgressCallback progress;   // may be empty
    NoticeCallback notice = {};  // may be empty; every notice is logged as well
};

struct UninstallOptions {
    ProgressCallback progress;  // may be empty
};

// Finds or creates the trigger and reset actions with their properties and assigns both to every
// alert definition, then looks again at what it wrote and removes duplicates (of actions, their
// properties and assignments) that a re-sent request or another installer running at the same
// time left, keeping the oldest. An action found is repaired: missing properties created, fixed
// values and line ends written back as this tool writes them, a disabled action enabled. Fails
// without writing anything when existing actions carry another app key, token or endpoint, or
// are of another type (unless `options.replace`). Succeeds only when both actions, read again
// after writing, deliver (JudgeAction). Assignment requests in flight are
// bounded by the client's transport. Blocks until every task it started has ended; `summary` is
// filled whatever the outcome.
Status Install(const solarwinds::SolarWindsClient& client, const OrvellaTarget& target,
               const InstallOptions& options, WorkflowSummary& summary);
Status Install(const solarwinds::SolarWindsClient& client, const OrvellaTarget& target);

// Deletes every action titled "Send to Orvella - Trigger" or "Send to Orvella - Reset". A
// deletion that fails because another run removed the action first does not count as a failure.
Status Uninstall(const solarwinds::SolarWindsClient& client, const UninstallOptions& options,
                 WorkflowSummary& summary);
Status Uninstall(const solarwinds::SolarWindsClient& client);

}  // namespace orvella::installer
