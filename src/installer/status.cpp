// Reading what is installed: a fixed number of queries, then every judgement made locally from the
// rows they returned.
#include "installer/status.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "installer/steps.h"

namespace orvella::installer {
namespace {

using solarwinds::SolarWindsClient;

constexpr std::string_view kUrlMarker = "/solarwinds/alerts?access_token=";
constexpr std::string_view kUrlProperty = "HttpRequestUrl";
constexpr std::string_view kBodyProperty = "HttpRequestBody";
// Secrets shorter than this show nothing of themselves: four characters of a short token would
// give too much of it away.
constexpr std::size_t kShortestShownSecret = 12;

// A stored request URL of this tool's form "<base>/solarwinds/alerts?access_token=<token>".
struct UrlParts {
    std::string base;
    std::string token;  // percent-encoded, as stored
};

// The token is written percent-encoded, so it holds no "/" and the last marker is the one.
std::optional<UrlParts> splitRequestUrl(std::string_view url) {
    auto marker = url.rfind(kUrlMarker);
    if (marker == std::string_view::npos) return std::nullopt;
    return UrlParts{std::string(url.substr(0, marker)),
                    std::string(url.substr(marker + kUrlMarker.size()))};
}

bool isEncodedQueryValue(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '%';
    });
}

bool urlAsCreated(std::string_view url) {
    auto parts = splitRequestUrl(url);
    return parts && (parts->base.starts_with("https://") || parts->base.starts_with("http://")) &&
           isEncodedQueryValue(parts->token);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percentDecode(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            decoded += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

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

std::string propertyValue(const SolarWindsClient& settings, bool reset, std::string_view name) {
    for (const auto& property : ActionProperties(settings, reset)) {
        if (property.name == name) return property.value;
    }
    return {};
}

// The app key of a body of this tool's form for the action's kind; nothing when the body has
// another form. The key sits in the body as JSON string content.
std::optional<std::string> appKeyOf(std::string_view body, bool reset) {
    constexpr std::string_view kSlot = "@APP_KEY@";
    std::string form = RequestBody(kSlot, reset);
    std::size_t slot = form.find(kSlot);
    std::string_view before = std::string_view(form).substr(0, slot);
    std::string_view after = std::string_view(form).substr(slot + kSlot.size());
    if (body.size() < before.size() + after.size() || !body.starts_with(before) ||
        !body.ends_with(after)) {
        return std::nullopt;
    }
    std::string_view content =
        body.substr(before.size(), body.size() - before.size() - after.size());
    try {
        auto key = nlohmann::json::parse("\"" + std::string(content) + "\"");
        return key.get<std::string>();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

Comparison compare(bool comparable, bool equal) {
    if (!comparable) return Comparison::Unknown;
    return equal ? Comparison::Matches : Comparison::Differs;
}

void compareWithGiven(ActionStatus& status, std::string_view url, std::string_view body, bool reset,
                      const GivenSettings& given) {
    auto stored = splitRequestUrl(url);
    if (!given.appKey.empty()) {
        SolarWindsClient settings;
        settings.AppKey = given.appKey;
        status.appKey =
            compare(status.bodyAsCreated, body == propertyValue(settings, reset, kBodyProperty));
    }
    if (!given.apiToken.empty()) {
        SolarWindsClient settings;
        settings.APIToken = given.apiToken;
        auto expected = splitRequestUrl(propertyValue(settings, reset, kUrlProperty));
        status.apiToken =
            compare(status.urlAsCreated, expected && stored && stored->token == expected->token);
    }
    if (!given.apiUrl.empty()) {
        SolarWindsClient settings;
        settings.OrvellaApiUrl = given.apiUrl;
        auto expected = splitRequestUrl(propertyValue(settings, reset, kUrlProperty));
        status.apiUrl =
            compare(status.urlAsCreated, expected && stored && stored->base == expected->base);
    }
}

void readRequest(ActionStatus& status, const std::map<std::string, std::string>& values, bool reset,
                 const GivenSettings& given) {
    auto url = values.find(std::string(kUrlProperty));
    auto body = values.find(std::string(kBodyProperty));
    std::string_view urlText = url != values.end() ? std::string_view(url->second) : "";
    std::string_view bodyText = body != values.end() ? std::string_view(body->second) : "";
    if (url != values.end()) {
        status.endpoint = endpointOf(urlText);
        status.urlAsCreated = urlAsCreated(urlText);
        if (status.urlAsCreated) {
            status.tokenTail = secretTail(percentDecode(splitRequestUrl(urlText)->token));
        }
    }
    if (body != values.end()) {
        auto key = appKeyOf(bodyText, reset);
        status.bodyAsCreated = key.has_value();
        if (key) status.appKeyTail = secretTail(*key);
    }
    compareWithGiven(status, urlText, bodyText, reset, given);
}

void readProperties(ActionStatus& status,
                    const std::vector<solarwinds::ActionPropertyValueItem>& rows, bool reset,
                    const GivenSettings& given) {
    std::map<std::string, std::string> values;
    for (const auto& row : rows) values.emplace(row.PropertyName, row.PropertyValue);
    for (const auto& property : ActionProperties(SolarWindsClient{}, reset)) {
        auto stored = values.find(property.name);
        if (stored == values.end()) {
            status.missingProperties.push_back(property.name);
            continue;
        }
        status.presentProperties.push_back(property.name);
        bool fixed = property.name != kUrlProperty && property.name != kBodyProperty;
        if (fixed && stored->second != property.value) {
            status.differingProperties.push_back(property.name);
        }
    }
    readRequest(status, values, reset, given);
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
    auto found = client.GetActionSummariesByTitle(status.title);
    if (!found) return std::unexpected(found.error());
    for (const auto& row : found->Results) status.actionIds.push_back(row.ActionID);
    if (!status.Found()) return status;

    std::int64_t actionId = status.actionIds.front();
    auto properties = client.GetActionPropertyValues(actionId);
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
