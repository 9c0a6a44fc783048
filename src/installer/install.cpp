// The install workflow: a first look at both actions, refused when they carry other settings;
// then both actions side by side, each settled and assigned everywhere; then a last look that
// judges whether both deliver.
#include <algorithm>
#include <array>
#include <chrono>
#include <iterator>

#include <fmt/format.h>

#include "installer/action_check.h"
#include "installer/action_step.h"
#include "installer/assignments.h"
#include "installer/removal.h"
#include "installer/task_group.h"
#include "installer/workflow_run.h"
#include "installer/workflows.h"
#include "logging/log.h"

namespace orvella::installer {
namespace {

constexpr std::array<ActionKind, 2> kKinds{kTriggerAction, kResetAction};
using Surveys = std::array<ActionSurvey, 2>;

// Runs `step` for the trigger and the reset action side by side; the first failure in time wins.
template <class Step>
Status forBothKinds(Step step) {
    TaskGroup group(kKinds.size());
    TaskRunner actionTasks(0);
    for (std::size_t i = 0; i < kKinds.size(); ++i) {
        actionTasks.Post([&group, &step, i] {
            TaskExit exit(group);
            if (auto done = step(i, kKinds[i]); !done) group.Report(done.error());
        });
    }
    group.Wait();
    return group.Result();
}

Result<Surveys> surveyBoth(const WorkflowRun& run) {
    Surveys surveys;
    auto surveyed = forBothKinds([&run, &surveys](std::size_t i, const ActionKind& kind) -> Status {
        auto survey = surveyAction(run, kind);
        if (!survey) return std::unexpected(survey.error());
        surveys[i] = std::move(*survey);
        return {};
    });
    if (!surveyed) return std::unexpected(surveyed.error());
    return surveys;
}

// What the actions found carry against this run's settings, both actions together.
SettingsDrift driftOfBoth(const WorkflowRun& run, const Surveys& surveys) {
    SettingsDrift drift;
    for (std::size_t i = 0; i < kKinds.size(); ++i) {
        if (surveys[i].actions.empty()) continue;
        drift |= driftOf(run, kKinds[i], surveys[i].actions.front(), surveys[i].properties);
    }
    return drift;
}

std::vector<AlertRef> alertRefs(const solarwinds::GetAlertsResponse& alerts) {
    std::vector<AlertRef> refs;
    for (const auto& alert : alerts.Results) refs.push_back({alert.AlertID, {}});
    std::ranges::sort(refs, {}, &AlertRef::id);
    return refs;
}

// The judge's problems with the action of the kind as the server holds it now.
Result<std::vector<std::string>> problemsNow(const WorkflowRun& run, const ActionKind& kind,
                                             const std::vector<AlertRef>& alerts) {
    auto found = findActions(run.client, kind.title);
    if (!found) return std::unexpected(found.error());
    if (found->empty())
        return std::vector<std::string>{std::string(kind.title) + " is not installed"};
    auto reading = readAction(run.client, found->front());
    if (!reading) return std::unexpected(reading.error());
    return JudgeAction(*reading, kind.reset, ExpectedFrom(run.target, EmptySetting::Compared),
                       alerts)
        .DeliveryProblems(kind.title);
}

// "Installed" is said only of actions that deliver: both are read again after writing and judged
// as `status` judges them. Duplicates do not count here: another installer running at the same
// moment may not have removed its own yet.
Status verifyDelivery(const WorkflowRun& run, const solarwinds::GetAlertsResponse& alerts) {
    awaitUnansweredCreations(run);
    run.progress.Show("Checking actions");
    std::vector<AlertRef> refs = alertRefs(alerts);
    std::vector<std::string> problems;
    for (const auto& kind : kKinds) {
        auto now = problemsNow(run, kind, refs);
        if (!now) {
            logging::Errorf("%s", now.error().text);
            return std::unexpected(now.error());
        }
        std::ranges::move(*now, std::back_inserter(problems));
    }
    if (problems.empty()) return {};
    std::string text = fmt::format("The Orvella actions do not deliver after installing: {}",
                                   fmt::join(problems, "; "));
    logging::Errorf("%s", text);
    return Fail(text);
}

Status removeFound(const WorkflowRun& run, Surveys& surveys) {
    run.progress.Show("Removing actions");
    for (std::size_t i = 0; i < kKinds.size(); ++i) {
        if (auto removed = removeActions(run, kKinds[i].title, surveys[i].actions); !removed) {
            logging::Errorf("%s", removed.error().text);
            return removed;
        }
        surveys[i] = {};
    }
    return {};
}

Status settleAndAssign(const WorkflowRun& run, const ActionKind& kind, const ActionSurvey& survey,
                       const solarwinds::GetAlertsResponse& alerts) {
    auto actionId = settleAction(run, kind, survey);
    if (!actionId) return std::unexpected(actionId.error());
    if (kind.reset) {
        logging::Debugf("Reset Action ID: %d", *actionId);
    } else {
        logging::Debugf("Trigger Action ID: %d", *actionId);
    }
    auto assigned = assignActionToAlerts(run, *actionId, alerts, kind.reset);
    if (!assigned) logging::Errorf("%s", assigned.error().text);
    return assigned;
}

Status installBoth(const WorkflowRun& run, const Surveys& surveys,
                   const solarwinds::GetAlertsResponse& alerts) {
    run.progress.StartAssignments(kKinds.size() * alerts.Results.size());
    auto settled = forBothKinds([&run, &surveys, &alerts](std::size_t i, const ActionKind& kind) {
        return settleAndAssign(run, kind, surveys[i], alerts);
    });
    if (!settled) return settled;
    return verifyDelivery(run, alerts);
}

// With the old actions deleted, a failure of what follows leaves no working action behind; the
// person is told so, since the failure's own text names only the step that failed.
Status replaceAll(const WorkflowRun& run, Surveys& surveys,
                  const solarwinds::GetAlertsResponse& alerts) {
    const bool anyFound = std::ranges::any_of(
        surveys, [](const ActionSurvey& survey) { return !survey.actions.empty(); });
    if (auto removed = removeFound(run, surveys); !removed) return removed;
    Status installed = installBoth(run, surveys, alerts);
    if (!installed && anyFound) {
        logging::Errorf("%s", std::string(kPreviousActionsLost));
        run.tally.previousActionsLost = true;
    }
    return installed;
}

Status runInstall(const WorkflowRun& run, const InstallOptions& options) {
    logging::Debugf("Installing solarwinds integration...");
    run.progress.Show("Checking actions");
    auto alerts = run.client.GetAlerts();
    if (!alerts) {
        logging::Errorf("%s", alerts.error().text);
        return std::unexpected(alerts.error());
    }
    auto surveys = surveyBoth(run);
    if (!surveys) return std::unexpected(surveys.error());
    if (options.replace) return replaceAll(run, *surveys, *alerts);
    if (auto drift = driftOfBoth(run, *surveys); drift.Any()) {
        logging::Errorf("%s", DriftMessage(drift));
        return Fail(DriftMessage(drift));
    }
    return installBoth(run, *surveys, *alerts);
}

}  // namespace

Status Install(const solarwinds::SolarWindsClient& client, const OrvellaTarget& target,
               const InstallOptions& options, WorkflowSummary& summary) {
    const auto started = std::chrono::steady_clock::now();
    SummaryTally tally;
    WorkflowProgress progress(options.progress, options.notice);
    // One bound for the assignment requests of both actions together.
    TaskRunner assignmentTasks(client.Carrier().ParallelRequestLimit());
    const WorkflowRun run{client, target, tally, progress, assignmentTasks};
    Status outcome = runInstall(run, options);
    summary = tally.Snapshot(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started));
    return outcome;
}

Status Install(const solarwinds::SolarWindsClient& client, const OrvellaTarget& target) {
    WorkflowSummary summary;
    return Install(client, target, {}, summary);
}

}  // namespace orvella::installer
