/*
 * Builds the starting alert definitions from a fixed table of templates, used in turn for as many
 * alerts as are asked for. SeedAlerts derives the node name, the alert name and the object ID from
 * the running number, and fills the node name into the message. No clock or random source is
 * involved, so the same count gives the same rows each time.
 */
#include "swis-server/swis_seed.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

namespace orvella::swis {
namespace {

using nlohmann::json;

// One kind of alert. The message is a pattern whose "%s" stands for the node's name.
struct AlertTemplate {
    const char* name;
    const char* objectType;
    int severity;
    const char* nodePrefix;
    const char* entity;  // caption of the alerting object; empty: the node itself
    const char* message;
    const char* description;
};

constexpr std::array<AlertTemplate, 8> kAlertTemplates = {{
    {"Node is down", "Node", 2, "core-router", "", "Node %s is down.",
     "Fires when a node stops answering ICMP and SNMP polls."},
    {"High CPU Load", "Node", 1, "web-server", "", "CPU load on %s is above 90 percent.",
     "Fires when the average CPU load exceeds 90 percent."},
    {"High Memory Utilization", "Node", 1, "app-server", "",
     "Memory use on %s is above 95 percent.", "Fires when memory use exceeds 95 percent."},
    {"Interface is down", "Interface", 2, "access-switch", "GigabitEthernet0/1",
     "Interface GigabitEthernet0/1 on %s is down.", "Fires when an interface goes down."},
    {"Volume almost full", "Volume", 3, "db-server", "/var",
     "Volume /var on %s is 95 percent full.", "Fires when a volume is almost full."},
    {"Application is down", "APM: Application", 2, "mail-server", "Exchange Transport",
     "Application Exchange Transport on %s is down.", "Fires when a monitored application stops."},
    {"Node rebooted", "Node", 4, "file-server", "", "Node %s was rebooted.",
     "Fires when a node's uptime drops."},
    {"Certificate expires soon", "Node", 0, "vpn-gateway", "",
     "A certificate on %s expires within 30 days.", "Fires 30 days before a certificate expires."},
}};

// Replaces the first "%s" and leaves the rest alone. This is plain text replacement, not printf,
// so a pattern may hold other percent signs or no placeholder at all.
std::string formatted(const char* pattern, const std::string& value) {
    std::string out = pattern;
    auto at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, value);
    return out;
}

}  // namespace

// A count of zero or less gives an empty array.
json SeedAlerts(int n) {
    json alerts = json::array();
    for (int id = 1; id <= n; ++id) {
        // IDs start at 1 and the table at 0: ID 8 takes the last template and ID 9 the first
        // again.
        const auto& t = kAlertTemplates[(id - 1) % kAlertTemplates.size()];
        char node[64];
        // Padded to at least three digits: ID 9 gives "core-router-009".
        std::snprintf(node, sizeof node, "%s-%03d", t.nodePrefix, id);
        // Counts the completed passes through the table, so that reused names stay distinct. IDs 1
        // to 8 are round 0 and keep the plain name; ID 9 is round 1 and becomes "Node is down 2".
        int round = (id - 1) / static_cast<int>(kAlertTemplates.size());
        std::string name = t.name;
        if (round > 0) name += " " + std::to_string(round + 1);
        std::int64_t objectId = 1000 + id;
        alerts.push_back({
            {"AlertID", id},
            {"Name", name},
            {"Description", t.description},
            {"ObjectType", t.objectType},
            {"Enabled", true},
            {"Severity", t.severity},
            {"AlertMessage", formatted(t.message, node)},
            {"Frequency", 60},
            {"Trigger", nullptr},
            {"Reset", nullptr},
            {"Canned", id % 3 == 0},
            {"Category", nullptr},
            {"CreatedBy", "admin"},
            {"LastEdit", "2024-03-01T09:30:00.0000000Z"},
            // The alert's current instance, which the action macros refer to.
            {"AlertObjectID", objectId},
            {"RelatedNodeCaption", node},
            {"EntityCaption", *t.entity ? std::string(t.entity) : std::string(node)},
            {"AlertDetailsUrl",
             "https://solarwinds-orion/Orion/NetPerfMon/ActiveAlertDetails.aspx?NetObject=AAT:" +
                 std::to_string(objectId)},
            {"Acknowledged", "Not Acknowledged"},
            {"AcknowledgedBy", ""},
        });
    }
    return alerts;
}

}  // namespace orvella::swis
