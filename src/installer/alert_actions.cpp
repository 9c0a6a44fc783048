// The two alert actions: what the server is to send, and where.
#include <array>
#include <string>

#include <fmt/format.h>

#include "core/percent_encoding.h"
#include "installer/alert_actions.h"
#include "installer/endpoint.h"
#include "solarwinds/client.h"

namespace orvella::installer {
namespace {

// Key and value are pasted between quotes with no escaping, so both must already be valid JSON
// string content.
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

}  // namespace

std::string RequestBody(std::string_view appKey, bool reset) {
    // Doubled braces are fmt's escape for a single literal one. The key goes first without a
    // leading comma, so each later field can open with its own comma and none trails at the end.
    std::string body = fmt::format("{{\n\"app_key\": \"{}\"", appKey);
    for (const auto& field : kAlertFields) {
        // The macros are passed as arguments, not as part of the format string, so fmt leaves
        // their braces alone.
        body += fmt::format(",\n\"{}\": \"{}\"", field.key, field.value);
    }
    // An unquoted JSON boolean, present only in the reset body; the trigger body has no such key.
    if (reset) body += ",\n\"reset\": true";
    body += "\n}";
    return body;
}

std::string RequestUrl(std::string_view base, std::string_view token) {
    // Only the token is encoded. `base` goes in as it stands and must not end in "/", or the path
    // would start with two slashes.
    return fmt::format("{}/solarwinds/alerts?access_token={}", base, PercentEncode(token));
}

namespace {

// Fixed values leave the switch and are returned below it; the other two sources are built here
// from the target. `reset` affects the request body alone.
std::string valueOf(const PropertyDefinition& property, const OrvellaTarget& target, bool reset) {
    switch (property.source) {
        case PropertySource::Fixed:
            break;
        case PropertySource::RequestUrl:
            return RequestUrl(NormalizeEndpoint(target.OrvellaApiUrl), target.APIToken);
        case PropertySource::RequestBody:
            // The key is escaped here because RequestBody inserts it unchanged.
            return RequestBody(solarwinds::JsonStringContent(target.AppKey), reset);
    }
    return std::string(property.fixedValue);
}

}  // namespace

std::vector<ActionProperty> ActionProperties(const OrvellaTarget& target, bool reset) {
    std::vector<ActionProperty> properties;
    // Keeps the order of kActionProperties, which is the order of creation.
    for (const PropertyDefinition& property : kActionProperties) {
        properties.push_back({std::string(property.name), valueOf(property, target, reset)});
    }
    return properties;
}

}  // namespace orvella::installer
