// The steps of the install and uninstall workflows, apart so that tests can run them one by one,
// and what the steps of one run share.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "installer/action_check.h"
#include "installer/summary.h"
#include "installer/task_runner.h"
#include "installer/workflows.h"
#include "solarwinds/client.h"

namespace orvella::installer {

inline constexpr std::string_view kTriggerActionTitle = "Send to Orvella - Trigger";
inline constexpr std::string_view kResetActionTitle = "Send to Orvella - Reset";

struct ActionKind {
    std::string_view title;
    bool reset;
};
inline constexpr ActionKind kTriggerAction{kTriggerActionTitle, false};
inline constexpr ActionKind kResetAction{kResetActionTitle, true};

// ---- What an action is made of (alert_actions.cpp)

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

// ---- What the steps of one run share

// Reports a run's progress to its callback, if it has one.
//
// Thread-safety: every member may be called from any thread.
class WorkflowProgress {
  public:
    explicit WorkflowProgress(ProgressCallback callback, NoticeCallback notice = {})
        : callback_(std::move(callback)), notice_(std::move(notice)) {}

    // Something the user should know of what the run changed; also logged at level "info".
    void Notice(std::string_view text) const;

    // An activity without a count.
    void Show(std::string_view activity) const { Count(activity, 0, 0); }
    void Count(std::string_view activity, std::size_t done, std::size_t total) const {
        if (callback_) callback_(activity, done, total);
    }
    // Starts counting assignments, `total` of them for the whole run.
    void StartAssignments(std::size_t total) { assignmentsTotal_ = total; }
    // One more alert definition handled, whether its assignment was made, found or failed.
    void AssignmentDone() {
        std::size_t done = ++assignmentsDone_;
        if (callback_) callback_("Assigning actions", done, assignmentsTotal_);
    }

  private:
    ProgressCallback callback_;
    NoticeCallback notice_;
    std::size_t assignmentsTotal_ = 0;
    std::atomic<std::size_t> assignmentsDone_{0};
};

struct WorkflowRun {
    const solarwinds::SolarWindsClient& client;
    const OrvellaTarget& target;  // what an install writes and expects; empty for an uninstall
    SummaryTally& tally;
    WorkflowProgress& progress;
    TaskRunner& runner;  // runs assignment requests, bounded by the client's transport
};

// ---- Finding, settling and removing actions (action_step.cpp, removal.cpp)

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

// Deletes the actions; one that is already gone when the title is looked up again counts as
// deleted by another run. Adds those it deleted to the tally.
Status removeActions(const WorkflowRun& run, std::string_view title,
                     const std::vector<FoundAction>& actions);

// ---- Properties of one action (action_properties.cpp)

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

// ---- Assignments (assignments.cpp)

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

// ---- Deleting rows that may already be gone (removal.cpp)

// Deletes each of `uris` (on `runner` when given, otherwise one after another). A deletion that
// fails counts only when `listNow`, one fresh look at the server taken after every deletion has
// ended, still lists its URI. Gives the number this call deleted.
Result<std::size_t> deleteEach(const solarwinds::SolarWindsClient& client,
                               const std::vector<std::string>& uris,
                               const std::function<Result<std::vector<std::string>>()>& listNow,
                               TaskRunner* runner = nullptr);

}  // namespace orvella::installer
