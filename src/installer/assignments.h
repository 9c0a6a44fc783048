// Assigning an action to every alert definition in its category, each assignment once.
#pragma once

#include <cstdint>

#include "core/error.h"
#include "installer/workflow_run.h"
#include "solarwinds/client.h"

namespace orvella::installer {

// A creation whose time limit ran out after it went out may still be carried out by a slow server
// after the run moved on. Before a check that reads back what was written, waits until such a
// late creation would have landed (Transport::UnansweredCreationsSettleBy of the client's
// transport), showing and logging why; returns at once when no creation went unanswered.
void awaitUnansweredCreations(const WorkflowRun& run);

// Creates the assignments of the action that are missing, one request each, on the run's runner;
// then, when it created any or found duplicates, reads them again and deletes duplicates (same
// alert definition, category and environment type), keeping the lowest ActionAssignmentID.
Status assignActionToAlerts(const WorkflowRun& run, std::int64_t actionId,
                            const solarwinds::GetAlertsResponse& alerts, bool reset);

// True when `assignments` holds the action's assignment to `parentId` in the category "Reset"
// (with `reset`) or "Trigger" and the environment type "Alerting", both compared exactly: an
// assignment of another environment type never runs when the alert does.
bool isActionAssigned(std::int64_t actionId, std::int64_t parentId, bool reset,
                      const solarwinds::GetActionAssignmentsResponse& assignments);

}  // namespace orvella::installer
