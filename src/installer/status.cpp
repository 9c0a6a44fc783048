// Reading what is installed: a fixed number of queries, then every judgement made locally from the
// rows they returned.
#include "installer/status.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include <fmt/format.h>

#include "installer/action_check.h"
#include "installer/action_kinds.h"
#include "installer/action_step.h"
#include "installer/alert_actions.h"

namespace orvella::installer {
namespace {

using solarwinds::SolarWindsClient;

// Secrets shorter than this show nothing of themselves: four characters of a short token would
// give too much of it away.
constexpr std::size_t kShortestShownSecret = 12;

// The last four characters (UTF-8 code points) of a long enough secret, otherwise nothing.
std::string secretTail(std::string_view secret) {
    // A UTF-8 continuation byte has the bits 10xxxxxx; any other byte starts a character, so
    // counting those counts code points.
    auto isLead = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; };
    std::size_t characters = std::count_if(secret.begin(), secret.end(), isLead);
    if (characters < kShortestShownSecret) return {};
    std::size_t start = secret.size();
    // Steps back byte by byte until four lead bytes are passed, so the tail does not begin inside
    // a character: "abcdefgh1234" has 12 characters and gives "1234", while 11 characters give
    // nothing.
    for (int taken = 0; taken < 4 && start > 0;) {
        if (isLead(secret[--start])) ++taken;
    }
    return std::string(secret.substr(start));
}

// A given setting compared with the stored one, when the stored one could be read.
Comparison compare(bool given, bool comparable, bool differs) {
    // The order matters: a setting that was not given is reported as such even when the stored one
    // could not be read.
    if (!given) return Comparison::NotGiven;
    if (!comparable) return Comparison::Unknown;
    return differs ? Comparison::Differs : Comparison::Matches;
}

void readRequest(ActionStatus& status, const ActionContents& contents, const SettingsDrift& drift,
                 const OrvellaTarget& given) {
    if (contents.url) {
        // An endpoint is shown for whatever URL is stored, while urlAsCreated also needs the judge
        // to have read an endpoint from it and found no difference in line ends.
        status.endpoint = EndpointOf(*contents.url);
        status.urlAsCreated = contents.endpoint.has_value() && !contents.urlLineEnds;
        if (contents.token) status.tokenTail = secretTail(*contents.token);
    }
    if (contents.body) {
        status.bodyAsCreated = contents.appKey.has_value() && !contents.bodyLineEnds;
        if (contents.appKey) status.appKeyTail = secretTail(*contents.appKey);
    }
    // A drift flag counts only when both sides are known: with an app key given but none readable
    // in the body, the result is Unknown whatever drift.appKey says.
    status.appKey = compare(!given.AppKey.empty(), contents.appKey.has_value(), drift.appKey);
    status.apiToken = compare(!given.APIToken.empty(), contents.token.has_value(), drift.token);
    status.apiUrl =
        compare(!given.OrvellaApiUrl.empty(), contents.endpoint.has_value(), drift.endpoint);
}

// The action's status as the judge's verdict gives it.
void readVerdict(ActionStatus& status, ActionVerdict verdict, const OrvellaTarget& given) {
    // This refers into `verdict`, which is moved from at the end of the function; every read
    // through it has to come before that move.
    const ActionContents& contents = verdict.contents;
    status.missingProperties = contents.missing;
    status.repeatedProperties = contents.duplicated;
    for (const PropertyDefinition& property : kActionProperties) {
        if (std::ranges::find(contents.missing, property.name) == contents.missing.end()) {
            status.presentProperties.emplace_back(property.name);
        }
    }
    status.differingProperties = verdict.differingFixed;
    status.enabled = verdict.enabled;
    status.actionType = verdict.actionType;
    readRequest(status, contents, verdict.drift, given);
    status.coverage = verdict.coverage;
    status.verdict = std::move(verdict);
}

// Works in two stages: the lookup by title, then the contents of the first match, which the judge
// compares with the alerts and the given settings. A failed read returns its error, while an
// action not found is a normal result.
Result<ActionStatus> checkAction(const SolarWindsClient& client, std::string_view title, bool reset,
                                 const std::vector<AlertRef>& alerts, const OrvellaTarget& given) {
    ActionStatus status;
    status.title = std::string(title);
    status.category = solarwinds::AssignmentCategory(reset);
    // Oldest first: an install keeps the oldest action of a title and removes its twins, so that
    // one is checked.
    auto found = findActions(client, status.title);
    if (!found) return std::unexpected(found.error());
    for (const auto& action : *found) status.actionIds.push_back(action.id);
    // found->front() below needs a non-empty list, so an action that is not installed returns here
    // without a verdict.
    if (!status.Found()) return status;

    auto reading = readAction(client, found->front());
    if (!reading) return std::unexpected(reading.error());
    // Empty settings are passed as not given here, whereas the install's last check passes them as
    // compared.
    readVerdict(status,
                JudgeAction(*reading, reset, ExpectedFrom(given, EmptySetting::NotGiven), alerts),
                given);
    return status;
}

void addActionProblems(const ActionStatus& action, std::vector<std::string>& problems) {
    const std::string& title = action.title;
    if (!action.Found()) {
        problems.push_back(title + " is not installed");
        return;
    }
    if (action.actionIds.size() > 1) {
        problems.push_back(fmt::format("{} exists {} times (ActionIDs {})", title,
                                       action.actionIds.size(), fmt::join(action.actionIds, ", ")));
    }
    if (action.verdict)
        std::ranges::move(action.verdict->Problems(title), std::back_inserter(problems));
    // An older failure alone is not a problem: lastFailure is reported only together with
    // latestFailed.
    if (action.deliveries && action.deliveries->latestFailed && action.deliveries->lastFailure) {
        const DeliveryRun& failure = *action.deliveries->lastFailure;
        problems.push_back(
            fmt::format("{} failed to deliver at {}: {}", title, failure.time, failure.message));
    }
}

}  // namespace

std::vector<std::string> IntegrationStatus::Problems() const {
    std::vector<std::string> problems;
    for (const auto& action : actions) addActionProblems(action, problems);
    return problems;
}

// Looks only at actions that have coverage: 3 assigned of 5 alerts is short, 5 of 5 is not, and an
// action that is not installed is passed over.
bool IntegrationStatus::CoverageShort() const {
    return std::ranges::any_of(actions, [](const ActionStatus& action) {
        return action.coverage && action.coverage->assigned < action.coverage->total;
    });
}

Result<IntegrationStatus> CheckIntegration(const SolarWindsClient& client,
                                           const OrvellaTarget& given,
                                           const solarwinds::HistoryWindow& window) {
    // The alert definitions are read once and shared, so both actions are judged against the same
    // list. An error here or in either action's check returns no partial status.
    auto definitions = client.GetAlertDefinitions();
    if (!definitions) return std::unexpected(definitions.error());
    std::vector<AlertRef> alerts;
    for (const auto& row : definitions->Results) alerts.push_back({row.AlertID, row.Name});
    std::ranges::sort(alerts, {}, &AlertRef::id);

    IntegrationStatus status{
        .alertDefinitions = alerts.size(), .actions = {}, .deliveriesUnread = {}};
    for (auto [title, reset] :
         {std::pair{kTriggerActionTitle, false}, std::pair{kResetActionTitle, true}}) {
        auto action = checkAction(client, title, reset, alerts, given);
        if (!action) return std::unexpected(action.error());
        status.actions.push_back(std::move(*action));
    }
    // Gives back no result to check, so a failure to read deliveries is not returned as an error
    // from here.
    ReadDeliveries(client, window, status);
    return status;
}

}  // namespace orvella::installer
