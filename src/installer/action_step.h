// Finding and settling one kind of action: the first look at what the server holds under its
// title, what that carries against the run's settings, and leaving exactly one complete action.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "installer/action_check.h"
#include "installer/action_kinds.h"
#include "installer/workflow_run.h"
#include "solarwinds/client.h"

namespace orvella::installer {

struct FoundAction {
    std::int64_t id = 0;
    std::string uri;
    std::string actionType;
    bool enabled = false;
};

// What the first look at one kind of action found.
struct ActionSurvey {
    std::vector<FoundAction> actions;  // lowest ActionID first; empty when none was found
    std::vector<solarwinds::ActionPropertyRow> properties;  // those of actions.front()
};

// The actions titled `title`, lowest ActionID first. Fails with "Error parsing response from
// SolarWinds server" when a URI carries no whole ActionID.
Result<std::vector<FoundAction>> findActions(const solarwinds::SolarWindsClient& client,
                                             std::string_view title);

// What the judge needs of a found action: its properties and its assignments, read now.
Result<ActionReading> readAction(const solarwinds::SolarWindsClient& client,
                                 const FoundAction& action);

// Looks the kind's actions up by title (a failed lookup counts as none found) and reads the
// properties of the oldest.
Result<ActionSurvey> surveyAction(const WorkflowRun& run, const ActionKind& kind);

// What the action found carries against this run's settings, its type included.
SettingsDrift driftOf(const WorkflowRun& run, const ActionKind& kind, const FoundAction& action,
                      const std::vector<solarwinds::ActionPropertyRow>& properties);

// Leaves exactly one complete action of the kind on the server and returns its ID: the oldest
// found, completed, or a new one. After creating one it looks again, and when another installer
// made one at the same time, the oldest stays and the others go. Fails with the drift message
// when the action it ends up with carries other settings than the run's.
Result<std::int64_t> settleAction(const WorkflowRun& run, const ActionKind& kind,
                                  const ActionSurvey& survey);

}  // namespace orvella::installer
