/*
 * Turns an IntegrationStatus into the text table or the JSON object of a status report, and writes
 * nothing out itself. StatusTable joins blocks made by small functions that each return finished
 * rows; StatusJson nests the values made by their JSON counterparts. Both read the problems from
 * status.Problems(), which also decides the verdict, and both filter the compared settings through
 * givenSettings, so the two forms agree. Alert names, delivery times and failure messages go
 * through EscapeControls for the table, while the JSON holds them as they are and leaves escaping
 * to the library's dump.
 */
#include "cmd/status_output.h"

#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/quote.h"
#include "platform/descriptors.h"

namespace orvella::cmd {
namespace {

using installer::ActionStatus;
using installer::Comparison;
using installer::Coverage;
using installer::IntegrationStatus;
using json = nlohmann::ordered_json;
constexpr const char* kLineEnd = platform::kTextLineEnd;

constexpr std::string_view kCoverageNote =
    "Alert definitions made after an install are not covered until install runs again; it "
    "creates only what is missing.";

// The texts appear in the table and as values in the JSON, so a change of wording here also
// changes what scripts read.
std::string_view comparisonText(Comparison comparison) {
    switch (comparison) {
        case Comparison::Matches:
            return "matches";
        case Comparison::Differs:
            return "differs";
        case Comparison::Unknown:
            return "unknown";
        case Comparison::NotGiven:
            break;
    }
    return "not given";
}

struct GivenSetting {
    std::string_view text;  // as the table names it
    std::string_view key;   // as the JSON names it
    Comparison comparison;
};

// Drops the settings that were not given, so neither output mentions them and "not given" is not
// printed through this list. The order here is the order in both outputs.
std::vector<GivenSetting> givenSettings(const ActionStatus& action) {
    std::vector<GivenSetting> given;
    for (const GivenSetting& setting : {GivenSetting{"app key", "app_key", action.appKey},
                                        GivenSetting{"API token", "api_token", action.apiToken},
                                        GivenSetting{"API URL", "api_url", action.apiUrl}}) {
        if (setting.comparison != Comparison::NotGiven) given.push_back(setting);
    }
    return given;
}

// ---- the table ----

std::string row(std::string_view label, std::string_view value) {
    // Pads the label to 16 columns so that the values line up: "coverage" is followed by 8 spaces,
    // "given settings" by 2. A longer label is not cut but pushes its value to the right, and one
    // of exactly 16 characters would touch it.
    return fmt::format("  {:<16}{}{}", label, value, kLineEnd);
}

// `more` counts the alerts left out of the list. Two alerts and a `more` of 3 give: 4 "CPU", 9
// "Disk" and 3 more.
std::string alertList(const std::vector<installer::AlertRef>& alerts, std::size_t more) {
    std::vector<std::string> items;
    for (const auto& alert : alerts)
        items.push_back(fmt::format("{} \"{}\"", alert.id, EscapeControls(alert.name)));
    std::string text = fmt::format("{}", fmt::join(items, ", "));
    if (more > 0) text += fmt::format(" and {} more", more);
    return text;
}

std::string propertiesText(const ActionStatus& action) {
    // The total is present plus missing, so repeated properties do not add to it: 7 present and 2
    // missing read "7 of 9 present", whatever the repeated list holds.
    std::size_t all = action.presentProperties.size() + action.missingProperties.size();
    std::string text = fmt::format("{} of {} present", action.presentProperties.size(), all);
    if (!action.missingProperties.empty()) {
        text += fmt::format(", missing {}", fmt::join(action.missingProperties, ", "));
    }
    if (!action.repeatedProperties.empty()) {
        text += fmt::format(", more than once {}", fmt::join(action.repeatedProperties, ", "));
    }
    return text;
}

// An empty tail means there are no characters to show, and the table then says "hidden"; the JSON
// gives null for the same case.
std::string secretsText(const ActionStatus& action) {
    auto shown = [](const std::string& tail) {
        return tail.empty() ? std::string("hidden") : "..." + tail;
    };
    return fmt::format("token {}, app key {}", shown(action.tokenTail), shown(action.appKeyTail));
}

// Needs action.coverage to be set, as it is dereferenced without a test; actionBlock calls this
// only for a found action. The rows after the first appear only when they have something to tell.
std::string coverageRows(const ActionStatus& action) {
    const Coverage& coverage = *action.coverage;
    std::string text =
        row("coverage", fmt::format("{} of {} alert definitions ({})", coverage.assigned,
                                    coverage.total, action.category));
    if (!coverage.missing.empty()) {
        text += row("not assigned", alertList(coverage.missing, coverage.moreMissing));
    }
    if (!coverage.duplicates.empty()) {
        std::vector<std::string> items;
        for (const auto& duplicate : coverage.duplicates) {
            // The count is given for each alert because the row's label stays "assigned twice"
            // even for an alert with three assignments.
            items.push_back(fmt::format("{} \"{}\" ({} times)", duplicate.alert.id,
                                        EscapeControls(duplicate.alert.name),
                                        duplicate.assignments));
        }
        std::string list = fmt::format("{}", fmt::join(items, ", "));
        if (coverage.moreDuplicates > 0)
            list += fmt::format(" and {} more", coverage.moreDuplicates);
        text += row("assigned twice", list);
    }
    if (coverage.otherEnvironment > 0) {
        text += row("not alerting", fmt::format("{} assignment{} of another environment type",
                                                coverage.otherEnvironment,
                                                coverage.otherEnvironment == 1 ? "" : "s"));
    }
    return text;
}

// An unread history is tested first, so it is reported as such and not as an absence of
// deliveries. Without a deliveries value there is no row, and when none are recorded one row
// replaces the counts.
std::string deliveryRows(const ActionStatus& action, bool unread) {
    if (unread) return row("deliveries", "could not be read");
    if (!action.deliveries) return {};
    const installer::Deliveries& d = *action.deliveries;
    std::string since = EscapeControls(d.since);
    if (d.NoneRecorded()) return row("deliveries", fmt::format("none recorded since {}", since));
    std::string text = row("deliveries", fmt::format("since {}: {} succeeded, {} failed", since,
                                                     d.succeeded, d.failed));
    if (d.lastSuccess) text += row("last success", EscapeControls(*d.lastSuccess));
    if (d.lastFailure) {
        text += row("last failure", EscapeControls(d.lastFailure->time) + ": " +
                                        EscapeControls(d.lastFailure->message));
    }
    return text;
}

std::string actionBlock(const ActionStatus& action) {
    std::string text = action.title + kLineEnd;
    // A missing action ends its block here, since the state, properties and coverage below
    // describe an installed action.
    if (!action.Found()) return text + row("action", "not found");
    text += row("action", action.actionIds.size() == 1
                              ? fmt::format("ActionID {}", action.actionIds.front())
                              : fmt::format("ActionIDs {} (more than one)",
                                            fmt::join(action.actionIds, ", ")));
    text += row("state", fmt::format("{}, type {}", action.enabled ? "enabled" : "disabled",
                                     EscapeControls(action.actionType)));
    text += row("properties", propertiesText(action));
    if (action.endpoint) {
        text += row("sends to", EscapeControls(action.endpoint->scheme) + "://" +
                                    EscapeControls(action.endpoint->host) +
                                    EscapeControls(action.endpoint->path));
    }
    text += row("secrets", secretsText(action));
    text += row("as created", fmt::format("URL {}, body {}", action.urlAsCreated ? "yes" : "no",
                                          action.bodyAsCreated ? "yes" : "no"));
    // Collected first so that the row is left out entirely when no setting was given to compare
    // with.
    std::vector<std::string> given;
    for (const auto& setting : givenSettings(action)) {
        given.push_back(fmt::format("{} {}", setting.text, comparisonText(setting.comparison)));
    }
    if (!given.empty()) text += row("given settings", fmt::format("{}", fmt::join(given, ", ")));
    return text + coverageRows(action);
}

// Returns the reason unescaped because both outputs use it: StatusTable escapes the whole
// sentence, and StatusJson stores it as a plain string.
std::string deliveriesNote(const IntegrationStatus& status) {
    return fmt::format(
        "Deliveries could not be read: {}. An Orion without Orion.AlertHistory, or a user "
        "without the right to read it, refuses the query.",
        status.deliveriesUnread);
}

// ---- the JSON ----

json alertJson(const installer::AlertRef& alert) {
    // A braced list of pairs that each start with a string becomes a JSON object, not an array of
    // arrays.
    return {{"id", alert.id}, {"name", alert.name}};
}

json coverageJson(const Coverage& coverage) {
    // Created as an array explicitly, so that an empty list prints as [] and not as null.
    json missing = json::array();
    for (const auto& alert : coverage.missing) missing.push_back(alertJson(alert));
    json duplicates = json::array();
    for (const auto& duplicate : coverage.duplicates) {
        json item = alertJson(duplicate.alert);
        item["assignments"] = duplicate.assignments;
        duplicates.push_back(std::move(item));
    }
    return {{"assigned", coverage.assigned},
            {"total", coverage.total},
            {"missing", std::move(missing)},
            {"missing_more", coverage.moreMissing},
            {"duplicates", std::move(duplicates)},
            {"duplicates_more", coverage.moreDuplicates},
            {"other_environment", coverage.otherEnvironment}};
}

// Null sets "not known" apart from a real false or an empty text, for example `enabled` of an
// action that was not found. The value is built before `known` is looked at, so an optional must
// not be dereferenced in the argument; coverageJson is therefore called behind a conditional
// instead.
json orNull(bool known, json value) {
    return known ? std::move(value) : json(nullptr);
}

json deliveriesJson(const ActionStatus& action) {
    if (!action.deliveries) return nullptr;
    const installer::Deliveries& d = *action.deliveries;
    // Stays null when no failure is recorded, so that the key is present in either case.
    json failure = nullptr;
    if (d.lastFailure)
        failure = {{"time", d.lastFailure->time}, {"message", d.lastFailure->message}};
    return {{"since", d.since},
            {"succeeded", d.succeeded},
            {"failed", d.failed},
            {"last_success", d.lastSuccess ? json(*d.lastSuccess) : json(nullptr)},
            {"last_failure", std::move(failure)}};
}

// Writes the same keys whether or not the action was found, in the order listed, because
// ordered_json keeps insertion order. A script can thus read a key without testing for it first;
// what does not apply is null.
json actionJson(const ActionStatus& action) {
    bool found = action.Found();
    // An object from the start, so that it prints as {} when no setting was given.
    json given = json::object();
    for (const auto& setting : givenSettings(action)) {
        given[std::string(setting.key)] = comparisonText(setting.comparison);
    }
    json endpoint = nullptr;
    if (action.endpoint) {
        endpoint = {{"scheme", action.endpoint->scheme},
                    {"host", action.endpoint->host},
                    {"path", action.endpoint->path}};
    }
    return {
        {"title", action.title},
        {"category", action.category},
        {"found", found},
        {"action_ids", action.actionIds},
        {"enabled", orNull(found, action.enabled)},
        {"action_type", orNull(found, action.actionType)},
        {"properties", orNull(found, {{"present", action.presentProperties},
                                      {"missing", action.missingProperties},
                                      {"repeated", action.repeatedProperties},
                                      {"not_as_created", action.differingProperties}})},
        {"endpoint", std::move(endpoint)},
        {"token_last4", orNull(!action.tokenTail.empty(), action.tokenTail)},
        {"app_key_last4", orNull(!action.appKeyTail.empty(), action.appKeyTail)},
        {"url_as_created", orNull(found, action.urlAsCreated)},
        {"body_as_created", orNull(found, action.bodyAsCreated)},
        {"given_settings", std::move(given)},
        {"coverage", action.coverage ? coverageJson(*action.coverage) : json(nullptr)},
        {"deliveries", deliveriesJson(action)},
    };
}

}  // namespace

// Rests on the same problem list that `complete` in the JSON and the exit status of the status
// command rest on. A new kind of defect has to appear in Problems() to change any of them.
std::string StatusVerdict(const IntegrationStatus& status) {
    return status.Problems().empty() ? "Orvella SolarWinds integration is complete"
                                     : "Orvella SolarWinds integration is not complete";
}

std::string StatusTable(const IntegrationStatus& status) {
    std::string text;
    // A failed read of the history concerns the whole report: each found action gets a short row
    // saying so, and the reason follows once near the end.
    bool unread = !status.deliveriesUnread.empty();
    for (const auto& action : status.actions) {
        text += actionBlock(action);
        // Deliveries are added here and not in actionBlock because `unread` belongs to the status,
        // not to one action. An action that was not found gets no delivery row.
        if (action.Found()) text += deliveryRows(action, unread);
    }
    auto problems = status.Problems();
    if (!problems.empty()) {
        text += std::string("Problems:") + kLineEnd;
        for (const auto& problem : problems) text += "  - " + EscapeControls(problem) + kLineEnd;
    }
    if (status.CoverageShort()) text += std::string(kCoverageNote) + kLineEnd;
    if (unread) text += EscapeControls(deliveriesNote(status)) + kLineEnd;
    return text + StatusVerdict(status) + kLineEnd;
}

json StatusJson(const IntegrationStatus& status) {
    auto problems = status.Problems();
    json actions = json::array();
    for (const auto& action : status.actions) actions.push_back(actionJson(action));
    json report = {{"complete", problems.empty()},
                   {"alert_definitions", status.alertDefinitions},
                   {"actions", std::move(actions)},
                   {"problems", problems}};
    // Both notes are added only when they apply, so a reader must allow for the missing keys,
    // unlike the keys inside an action.
    if (status.CoverageShort()) report["note"] = kCoverageNote;
    if (!status.deliveriesUnread.empty()) report["deliveries_note"] = deliveriesNote(status);
    return report;
}

}  // namespace orvella::cmd
