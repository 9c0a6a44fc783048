// The two alert actions: what the server is to send, and finding or creating each action.
#include <array>
#include <string>

#include <fmt/format.h>

#include "core/percent_encoding.h"
#include "installer/steps.h"
#include "logging/log.h"

namespace orvella::installer {
namespace {

struct BodyField {
    std::string_view key;
    std::string_view value;
};

// The alert, as the server's alert variables describe it. The two queries keep the space before
// their closing brace.
constexpr std::array<BodyField, 11> kAlertFields{{
    {"status", "${N=Alerting;M=Severity}"},
    {"alert", "${N=Alerting;M=AlertMessage}"},
    {"host",
     "${N=SWQL;M=SELECT TOP 1 RelatedNodeCaption FROM Orion.AlertObjects WHERE AlertObjectID = "
     "${N=Alerting;M=AlertObjectID} }"},
    {"object",
     "${N=SWQL;M=SELECT TOP 1 EntityCaption FROM Orion.AlertObjects WHERE AlertObjectID = "
     "${N=Alerting;M=AlertObjectID} }"},
    {"object_type", "${N=Alerting;M=ObjectType}"},
    {"description", "${N=Alerting;M=AlertDescription}"},
    {"solarwinds_url", "${N=Alerting;M=AlertDetailsUrl}"},
    {"acknowledged", "${N=Alerting;M=Acknowledged}"},
    {"acknowledged_by", "${N=Alerting;M=AcknowledgedBy}"},
    {"timestamp", "${N=SWQL;M=SELECT GETUTCDATE() as a1 FROM Orion.Engines}"},
    {"solarwinds_object_id", "${N=Alerting;M=AlertObjectID}"},
}};

struct ActionKind {
    std::string_view title;
    bool reset;
};

// The trigger action's URL drops one trailing "/" of the endpoint; the reset action's takes it as
// entered.
std::string endpointBase(std::string_view apiUrl, bool reset) {
    if (!reset && apiUrl.ends_with('/')) apiUrl.remove_suffix(1);
    return std::string(apiUrl);
}

Status createProperties(const solarwinds::SolarWindsClient& client, std::int64_t actionId,
                        const std::vector<ActionProperty>& properties) {
    for (const auto& property : properties) {
        auto created = client.CreateActionProperty(actionId, property.name, property.value);
        if (!created) {
            logging::Errorf("%s", created.error().text);
            return created;
        }
    }
    return {};
}

// An action found by its title may lack properties whose creation failed in an earlier run:
// create those that are missing and leave the others as they are. Without the list of its
// properties the action is used as found.
Status completeProperties(const solarwinds::SolarWindsClient& client, std::int64_t actionId,
                          bool reset) {
    auto existing = client.GetActionProperties(actionId);
    if (!existing) return {};
    std::vector<ActionProperty> missing;
    for (auto& property : ActionProperties(client, reset)) {
        bool present = false;
        for (const auto& row : existing->Results) present |= row.PropertyName == property.name;
        if (!present) missing.push_back(std::move(property));
    }
    return createProperties(client, actionId, missing);
}

Result<std::int64_t> findOrCreateAction(const solarwinds::SolarWindsClient& client,
                                        const ActionKind& kind) {
    std::string title(kind.title);
    auto found = client.GetActionsByTitle(title);  // a failed lookup counts as none found
    if (found && !found->Results.empty()) {
        auto id = solarwinds::ParseActionID(found->Results.front().URI);
        if (!id) return Fail("Error parsing response from SolarWinds server");
        if (auto completed = completeProperties(client, *id, kind.reset); !completed) {
            return std::unexpected(completed.error());
        }
        return *id;
    }
    auto created = client.CreateAction(title);
    if (!created) {
        logging::Errorf("%s", created.error().text);
        return created;
    }
    if (auto properties = createProperties(client, *created, ActionProperties(client, kind.reset));
        !properties) {
        return std::unexpected(properties.error());
    }
    return created;
}

Status runActionStep(const solarwinds::SolarWindsClient& client, const ActionKind& kind,
                     const solarwinds::GetAlertsResponse& alerts, TaskRunner& runner) {
    auto actionId = findOrCreateAction(client, kind);
    if (!actionId) return std::unexpected(actionId.error());
    if (kind.reset) {
        logging::Debugf("Reset Action ID: %d", *actionId);
    } else {
        logging::Debugf("Trigger Action ID: %d", *actionId);
    }
    auto assigned = assignActionToAlerts(client, *actionId, alerts, kind.reset, runner);
    if (!assigned) logging::Errorf("%s", assigned.error().text);
    return assigned;
}

}  // namespace

std::string RequestBody(std::string_view appKey, bool reset) {
    std::string body = fmt::format("{{\n\"app_key\": \"{}\"", appKey);
    for (const auto& field : kAlertFields) {
        body += fmt::format(",\n\"{}\": \"{}\"", field.key, field.value);
    }
    if (reset) body += ",\n\"reset\": true";
    body += "\n}";
    return body;
}

std::string RequestUrl(std::string_view base, std::string_view token) {
    return fmt::format("{}/solarwinds/alerts?access_token={}", base, PercentEncode(token));
}

std::vector<ActionProperty> ActionProperties(const solarwinds::SolarWindsClient& settings,
                                             bool reset) {
    return {
        {"executionIfAknowledge", "True"},
        {"executionRepeatTimeSpan", "0"},
        {"HttpRequestBody", RequestBody(solarwinds::JsonStringContent(settings.AppKey), reset)},
        {"ContentType", "application/json"},
        {"HttpRequestMethod", "2"},
        {"HttpRequestUrl",
         RequestUrl(endpointBase(settings.OrvellaApiUrl, reset), settings.APIToken)},
    };
}

Status createOrvellaTriggerAction(const solarwinds::SolarWindsClient& client,
                                  const solarwinds::GetAlertsResponse& alerts, TaskRunner& runner) {
    return runActionStep(client, {kTriggerActionTitle, false}, alerts, runner);
}

Status createOrvellaResetAction(const solarwinds::SolarWindsClient& client,
                                const solarwinds::GetAlertsResponse& alerts, TaskRunner& runner) {
    return runActionStep(client, {kResetActionTitle, true}, alerts, runner);
}

}  // namespace orvella::installer
