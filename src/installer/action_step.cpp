// One action of the install: finding it, or creating it and making sure no other installer's
// twin survives beside it.
#include <algorithm>

#include <fmt/format.h>

#include "core/case_folding.h"
#include "installer/action_check.h"
#include "installer/action_step.h"
#include "installer/alert_actions.h"
#include "installer/assignments.h"
#include "installer/property_completion.h"
#include "installer/removal.h"
#include "logging/log.h"

namespace orvella::installer {
namespace {

std::unexpected<Error> logged(Error error) {
    logging::Errorf("%s", error.text);
    return std::unexpected(std::move(error));
}

// Whether the action is enabled as the server lists it now; an action no longer listed counts as
// not enabled.
Result<bool> enabledNow(const WorkflowRun& run, const ActionKind& kind, std::int64_t id) {
    auto found = findActions(run.client, kind.title);
    if (!found) return std::unexpected(found.error());
    return std::ranges::any_of(
        *found, [id](const FoundAction& action) { return action.id == id && action.enabled; });
}

// The update is checked by looking again: a server may answer it as done and leave the action
// disabled, and "enabled again" is said only of an action that is.
Status enable(const WorkflowRun& run, const ActionKind& kind, const FoundAction& action) {
    if (auto enabled = run.client.EnableAction(action.uri); !enabled) return enabled;
    auto now = enabledNow(run, kind, action.id);
    if (!now) return std::unexpected(now.error());
    if (!*now) return Fail("the server answered the update but the action is still disabled");
    return {};
}

// A disabled action runs for no alert. Running install says the user wants alerts delivered, so
// it is enabled again; where the server refuses or ignores that, the install fails saying so.
Result<std::size_t> enableIfDisabled(const WorkflowRun& run, const ActionKind& kind,
                                     const FoundAction& action) {
    if (action.enabled) return 0;
    if (auto enabled = enable(run, kind, action); !enabled) {
        Error error = enabled.error();
        error.text = fmt::format(
            "{} is disabled on the SolarWinds server and could not be "
            "enabled: {}",
            kind.title, error.text);
        return std::unexpected(std::move(error));
    }
    ++run.tally.actionsEnabled;
    run.progress.Notice(
        fmt::format("{} was disabled on the SolarWinds server and is enabled again", kind.title));
    return 1;
}

// Uses an action that was there before: completes it, removes repeated properties, writes back
// values that are not this tool's and enables it.
Status adoptAction(const WorkflowRun& run, const ActionKind& kind, const FoundAction& action,
                   const std::vector<solarwinds::ActionPropertyRow>& properties) {
    auto created = completeProperties(run, action.id, kind.reset, properties);
    if (!created) return logged(created.error());
    std::size_t removed = 0;
    if (*created > 0 || !ReadActionContents(properties, kind.reset).duplicated.empty()) {
        auto deleted = removeDuplicateProperties(run, action.id);
        if (!deleted) return logged(deleted.error());
        removed = *deleted;
    }
    auto rewritten = rewriteProperties(run, kind.title, kind.reset, properties);
    if (!rewritten) return logged(rewritten.error());
    auto enabled = enableIfDisabled(run, kind, action);
    if (!enabled) return logged(enabled.error());
    bool changed = *created + removed + *rewritten + *enabled > 0;
    ++(changed ? run.tally.actionsRepaired : run.tally.actionsReused);
    return {};
}

// After creating an action: another installer may have created one of the same title at the
// same moment, or a creation may have reached the server twice. The oldest action stays; when
// that is not ours, ours goes and the oldest is used, provided it carries this run's settings.
Result<std::int64_t> keepOldest(const WorkflowRun& run, const ActionKind& kind, std::int64_t ours) {
    awaitUnansweredCreations(run);
    auto found = findActions(run.client, kind.title);
    if (!found) return logged(found.error());
    if (found->empty()) {
        return logged(
            {"Could not find the Orvella actions on the SolarWinds server after "
             "creating them"});
    }
    const FoundAction oldest = found->front();
    std::vector<FoundAction> others(found->begin() + 1, found->end());
    if (auto removed = removeActions(run, kind.title, others); !removed) {
        return logged(removed.error());
    }
    if (oldest.id == ours) {
        auto deleted = removeDuplicateProperties(run, ours);
        if (!deleted) return logged(deleted.error());
        return ours;
    }
    auto properties = run.client.GetActionProperties(oldest.id);
    if (!properties) return logged(properties.error());
    auto drift = driftOf(run, kind, oldest, properties->Results);
    if (drift.Any()) return logged({DriftMessage(drift)});
    if (auto adopted = adoptAction(run, kind, oldest, properties->Results); !adopted) {
        return std::unexpected(adopted.error());
    }
    return oldest.id;
}

// True when the action is no longer there: another installer's clean-up removed it as the younger
// of two.
bool removedMeanwhile(const WorkflowRun& run, const ActionKind& kind, std::int64_t id) {
    auto found = findActions(run.client, kind.title);
    return found && std::none_of(found->begin(), found->end(),
                                 [id](const FoundAction& action) { return action.id == id; });
}

Result<std::int64_t> createAction(const WorkflowRun& run, const ActionKind& kind) {
    auto created = run.client.CreateAction(std::string(kind.title));
    if (!created) return logged(created.error());
    ++run.tally.actionsCreated;
    auto properties = createProperties(run, *created, ActionProperties(run.target, kind.reset));
    if (!properties && !removedMeanwhile(run, kind, *created)) return logged(properties.error());
    return keepOldest(run, kind, *created);
}

Result<std::int64_t> useFound(const WorkflowRun& run, const ActionKind& kind,
                              const ActionSurvey& survey) {
    const FoundAction& oldest = survey.actions.front();
    std::vector<FoundAction> others(survey.actions.begin() + 1, survey.actions.end());
    if (!others.empty()) {
        if (auto removed = removeActions(run, kind.title, others); !removed) {
            return logged(removed.error());
        }
    }
    if (auto adopted = adoptAction(run, kind, oldest, survey.properties); !adopted) {
        return std::unexpected(adopted.error());
    }
    return oldest.id;
}

// The looked-up actions, oldest (lowest ActionID) first.
Result<std::vector<FoundAction>> oldestFirst(const solarwinds::GetActionsResponse& rows) {
    std::vector<FoundAction> actions;
    for (const auto& row : rows.Results) {
        auto id = solarwinds::ParseActionID(row.URI);
        if (!id) return Fail("Error parsing response from SolarWinds server");
        actions.push_back({*id, row.URI, row.ActionTypeID, row.Enabled});
    }
    std::stable_sort(actions.begin(), actions.end(),
                     [](const FoundAction& a, const FoundAction& b) { return a.id < b.id; });
    return actions;
}

}  // namespace

void WorkflowProgress::Notice(std::string_view text) const {
    logging::Infof("%s", std::string(text));
    if (notice_) notice_(text);
}

Result<std::vector<FoundAction>> findActions(const solarwinds::SolarWindsClient& client,
                                             std::string_view title) {
    auto rows = client.GetActionsByTitle(std::string(title));
    if (!rows) return std::unexpected(rows.error());
    return oldestFirst(*rows);
}

Result<ActionReading> readAction(const solarwinds::SolarWindsClient& client,
                                 const FoundAction& action) {
    auto properties = client.GetActionProperties(action.id);
    if (!properties) return std::unexpected(properties.error());
    auto assignments = client.GetActionAssignments(action.id);
    if (!assignments) return std::unexpected(assignments.error());
    return ActionReading{action.id, action.actionType, action.enabled,
                         std::move(properties->Results), std::move(assignments->Results)};
}

SettingsDrift driftOf(const WorkflowRun& run, const ActionKind& kind, const FoundAction& action,
                      const std::vector<solarwinds::ActionPropertyRow>& properties) {
    SettingsDrift drift =
        CompareAction(ReadActionContents(properties, kind.reset),
                      ExpectedFrom(run.target, EmptySetting::Compared), kind.reset);
    drift.actionType = !EqualIgnoringAsciiCase(action.actionType, kHttpActionType);
    return drift;
}

Result<ActionSurvey> surveyAction(const WorkflowRun& run, const ActionKind& kind) {
    auto rows = run.client.GetActionsByTitle(std::string(kind.title));
    if (!rows) return ActionSurvey{};  // a failed lookup counts as none found
    auto actions = oldestFirst(*rows);
    if (!actions) return std::unexpected(actions.error());
    ActionSurvey survey{std::move(*actions), {}};
    if (survey.actions.empty()) return survey;
    auto properties = run.client.GetActionProperties(survey.actions.front().id);
    if (!properties) return logged(properties.error());
    survey.properties = std::move(properties->Results);
    return survey;
}

Result<std::int64_t> settleAction(const WorkflowRun& run, const ActionKind& kind,
                                  const ActionSurvey& survey) {
    if (survey.actions.empty()) return createAction(run, kind);
    return useFound(run, kind, survey);
}

}  // namespace orvella::installer
