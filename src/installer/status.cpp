// Reading what is installed: a fixed number of queries, then every judgement made locally from the
// rows they returned.
#include "installer/status.h"

#include <algorithm>
#include <map>
#include <string_view>

#include <fmt/format.h>

#include "installer/action_check.h"
#include "installer/steps.h"

namespace orvella::installer {
namespace {

using solarwinds::SolarWindsClient;

constexpr std::string_view kUrlProperty = "HttpRequestUrl";
constexpr std::string_view kBodyProperty = "HttpRequestBody";
// Secrets shorter than this show nothing of themselves: four characters of a short token would
// give too much of it away.
constexpr std::size_t kShortestShownSecret = 12;

// The last four characters (UTF-8 code points) of a long enough secret, otherwise nothing.
std::string secretTail(std::string_view secret) {
    auto isLead = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; };
    std::size_t characters = std::count_if(secret.begin(), secret.end(), isLead);
    if (characters < kShortestShownSecret) return {};
    std::size_t start = secret.size();
    for (int taken = 0; taken < 4 && start > 0;) {
        if (isLead(secret[--start])) ++taken;
    }
    return std::string(secret.substr(start));
}

std::optional<Endpoint> endpointOf(std::string_view url) {
    auto schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos) return std::nullopt;
    Endpoint endpoint{std::string(url.substr(0, schemeEnd)), {}, {}};
    std::string_view rest = url.substr(schemeEnd + 3);
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string_view authority = rest.substr(0, rest.find('/'));
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);  // user information may hold a password
    }
    endpoint.host = std::string(authority);
    endpoint.path = std::string(rest.substr(std::min(rest.find('/'), rest.size())));
    return endpoint;
}

// A given setting compared with the stored one, when the stored one could be read.
Comparison compare(bool given, bool comparable, bool differs) {
    if (!given) return Comparison::NotGiven;
    if (!comparable) return Comparison::Unknown;
    return differs ? Comparison::Differs : Comparison::Matches;
}

ExpectedSettings expectedFrom(const GivenSettings& given) {
    auto optional = [](const std::string& value) {
        return value.empty() ? std::nullopt : std::optional<std::string>(value);
    };
    return {optional(given.appKey), optional(given.apiToken), optional(given.apiUrl)};
}

void readRequest(ActionStatus& status, const ActionContents& contents, bool reset,
                 const GivenSettings& given) {
    if (contents.url) {
        status.endpoint = endpointOf(*contents.url);
        status.urlAsCreated = contents.endpoint.has_value();
        if (contents.token) status.tokenTail = secretTail(*contents.token);
    }
    if (contents.body) {
        status.bodyAsCreated = contents.appKey.has_value();
        if (contents.appKey) status.appKeyTail = secretTail(*contents.appKey);
    }
    SettingsDrift drift = CompareAction(contents, expectedFrom(given), reset);
    status.appKey = compare(!given.appKey.empty(), contents.appKey.has_value(), drift.appKey);
    status.apiToken = compare(!given.apiToken.empty(), contents.token.has_value(), drift.token);
    status.apiUrl = compare(!given.apiUrl.empty(), contents.endpoint.has_value(), drift.endpoint);
}

void readProperties(ActionStatus& status, const std::vector<solarwinds::ActionPropertyRow>& rows,
                    bool reset, const GivenSettings& given) {
    ActionContents contents = ReadActionContents(rows, reset);
    status.missingProperties = contents.missing;
    status.repeatedProperties = contents.duplicated;
    for (const auto& property : ActionProperties(SolarWindsClient{}, reset)) {
        if (std::ranges::find(contents.missing, property.name) != contents.missing.end()) continue;
        status.presentProperties.push_back(property.name);
        if (property.name == kUrlProperty || property.name == kBodyProperty) continue;
        auto stored =
            std::ranges::find(rows, property.name, &solarwinds::ActionPropertyRow::PropertyName);
        if (stored != rows.end() && stored->PropertyValue != property.value) {
            status.differingProperties.push_back(property.name);
        }
    }
    readRequest(status, contents, reset, given);
}

Coverage coverageOf(std::int64_t actionId, const std::string& category,
                    const std::vector<AlertRef>& alerts,
                    const solarwinds::GetActionAssignmentsResponse& assignments) {
    std::map<std::int64_t, std::size_t> counts;  // assignments per alert definition
    for (const auto& row : assignments.Results) {
        if (row.ActionID == actionId && row.CategoryType == category) ++counts[row.ParentID];
    }
    Coverage coverage;
    coverage.total = alerts.size();
    for (const auto& alert : alerts) {
        auto count = counts.find(alert.id);
        if (count == counts.end()) {
            if (coverage.missing.size() < Coverage::kListed) {
                coverage.missing.push_back(alert);
            } else {
                ++coverage.moreMissing;
            }
            continue;
        }
        ++coverage.assigned;
        if (count->second < 2) continue;
        if (coverage.duplicates.size() < Coverage::kListed) {
            coverage.duplicates.push_back({alert, count->second});
        } else {
            ++coverage.moreDuplicates;
        }
    }
    return coverage;
}

Result<ActionStatus> checkAction(const SolarWindsClient& client, std::string_view title, bool reset,
                                 const std::vector<AlertRef>& alerts, const GivenSettings& given) {
    ActionStatus status;
    status.title = std::string(title);
    status.category = reset ? "Reset" : "Trigger";
    // Oldest first: an install keeps the oldest action of a title and removes its twins, so that
    // one is checked.
    auto found = findActions(client, status.title);
    if (!found) return std::unexpected(found.error());
    for (const auto& action : *found) status.actionIds.push_back(action.id);
    if (!status.Found()) return status;

    std::int64_t actionId = status.actionIds.front();
    auto properties = client.GetActionPropertyRows(actionId);
    if (!properties) return std::unexpected(properties.error());
    readProperties(status, properties->Results, reset, given);
    auto assignments = client.GetActionAssignments(actionId);
    if (!assignments) return std::unexpected(assignments.error());
    status.coverage = coverageOf(actionId, status.category, alerts, *assignments);
    return status;
}

std::string joined(const std::vector<std::string>& names) {
    return fmt::format("{}", fmt::join(names, ", "));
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
    if (!action.missingProperties.empty()) {
        problems.push_back(title + " lacks properties: " + joined(action.missingProperties));
    }
    if (!action.repeatedProperties.empty()) {
        problems.push_back(title +
                           " has properties more than once: " + joined(action.repeatedProperties));
    }
    if (!action.differingProperties.empty()) {
        problems.push_back(title + " has properties this tool does not write: " +
                           joined(action.differingProperties));
    }
    bool hasUrl =
        std::ranges::find(action.missingProperties, kUrlProperty) == action.missingProperties.end();
    bool hasBody = std::ranges::find(action.missingProperties, kBodyProperty) ==
                   action.missingProperties.end();
    if (hasUrl && !action.urlAsCreated) {
        problems.push_back(title + " sends to a URL this tool does not write");
    }
    if (hasBody && !action.bodyAsCreated) {
        problems.push_back(title + " sends a body this tool does not write");
    }
    std::vector<std::string> drift;
    if (action.appKey == Comparison::Differs) drift.push_back("app key");
    if (action.apiToken == Comparison::Differs) drift.push_back("API token");
    if (action.apiUrl == Comparison::Differs) drift.push_back("API URL");
    if (!drift.empty()) {
        problems.push_back(title + " was installed with a different " +
                           fmt::format("{}", fmt::join(drift, " and ")));
    }
    const Coverage& coverage = *action.coverage;
    if (coverage.assigned < coverage.total) {
        problems.push_back(fmt::format("{} is assigned to {} of {} alert definitions", title,
                                       coverage.assigned, coverage.total));
    }
    if (std::size_t duplicated = coverage.duplicates.size() + coverage.moreDuplicates) {
        problems.push_back(fmt::format("{} is assigned more than once to {} alert definition{}",
                                       title, duplicated, duplicated == 1 ? "" : "s"));
    }
}

}  // namespace

std::vector<std::string> IntegrationStatus::Problems() const {
    std::vector<std::string> problems;
    for (const auto& action : actions) addActionProblems(action, problems);
    return problems;
}

bool IntegrationStatus::CoverageShort() const {
    return std::ranges::any_of(actions, [](const ActionStatus& action) {
        return action.coverage && action.coverage->assigned < action.coverage->total;
    });
}

Result<IntegrationStatus> CheckIntegration(const SolarWindsClient& client,
                                           const GivenSettings& given) {
    auto definitions = client.GetAlertDefinitions();
    if (!definitions) return std::unexpected(definitions.error());
    std::vector<AlertRef> alerts;
    for (const auto& row : definitions->Results) alerts.push_back({row.AlertID, row.Name});
    std::ranges::sort(alerts, {}, &AlertRef::id);

    IntegrationStatus status{.alertDefinitions = alerts.size(), .actions = {}};
    for (auto [title, reset] :
         {std::pair{kTriggerActionTitle, false}, std::pair{kResetActionTitle, true}}) {
        auto action = checkAction(client, title, reset, alerts, given);
        if (!action) return std::unexpected(action.error());
        status.actions.push_back(std::move(*action));
    }
    return status;
}

}  // namespace orvella::installer
