// The install and uninstall workflows against a stand-in SWIS server: a client `sw_` of the
// server, its certificate trusted, the Orvella target `ov_`, and helpers that read the server's
// state and request log.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "installer/action_kinds.h"
#include "installer/action_step.h"
#include "installer/alert_actions.h"
#include "installer/assignments.h"
#include "installer/property_completion.h"
#include "installer/removal.h"
#include "installer/workflow_run.h"
#include "solarwinds/client.h"
#include "support/swis_server_test.h"

namespace orvella::installer {

// The titles of the two actions, as the tests name them.
inline constexpr const char* kTrigger = "Send to Orvella - Trigger";
inline constexpr const char* kReset = "Send to Orvella - Reset";

using testing::ServerOptions;

// The body an action stores, written out here rather than built by the program: `appKey` must
// need no JSON escaping.
inline std::string storedBody(const std::string& appKey, bool reset) {
    return "{\n\"app_key\": \"" + appKey + R"(",
"status": "${N=Alerting;M=Severity}",
"alert": "${N=Alerting;M=AlertMessage}",
"host": "${N=SWQL;M=SELECT TOP 1 RelatedNodeCaption FROM Orion.AlertObjects WHERE AlertObjectID = ${N=Alerting;M=AlertObjectID} }",
"object": "${N=SWQL;M=SELECT TOP 1 EntityCaption FROM Orion.AlertObjects WHERE AlertObjectID = ${N=Alerting;M=AlertObjectID} }",
"object_type": "${N=Alerting;M=ObjectType}",
"description": "${N=Alerting;M=AlertDescription}",
"solarwinds_url": "${N=Alerting;M=AlertDetailsUrl}",
"acknowledged": "${N=Alerting;M=Acknowledged}",
"acknowledged_by": "${N=Alerting;M=AcknowledgedBy}",
"timestamp": "${N=SWQL;M=SELECT GETUTCDATE() as a1 FROM Orion.Engines}",
"solarwinds_object_id": "${N=Alerting;M=AlertObjectID}")" +
           (reset ? ",\n\"reset\": true" : "") + "\n}";
}

// The six properties as an action stores them, in creation order. `url` is the whole request URL.
inline std::vector<std::pair<std::string, std::string>> storedProperties(const std::string& appKey,
                                                                         const std::string& url,
                                                                         bool reset) {
    return {{"executionIfAknowledge", "True"},
            {"executionRepeatTimeSpan", "0"},
            {"HttpRequestBody", storedBody(appKey, reset)},
            {"ContentType", "application/json"},
            {"HttpRequestMethod", "2"},
            {"HttpRequestUrl", url}};
}

class WorkflowTest : public testing::SwisServerTest {
  protected:
    static constexpr const char* kAppKey = "app-key-0123";
    static constexpr const char* kToken = "token-4567";
    static constexpr const char* kApiUrl = "https://integrations.orvella.test/oim/";
    // The request URLs made of these: both actions send to the endpoint without its trailing
    // slash.
    static constexpr const char* kTriggerUrl =
        "https://integrations.orvella.test/oim/solarwinds/alerts?access_token=token-4567";
    static constexpr const char* kResetUrl = kTriggerUrl;

    void SetUp() override {
        SwisServerTest::SetUp();
        server().resetCounters();
        ov_ = {.AppKey = kAppKey, .APIToken = kToken, .OrvellaApiUrl = kApiUrl};
    }

    // The requests received, as "METHOD target" lines.
    static std::vector<std::string> requestLines() {
        std::vector<std::string> lines;
        for (const auto& request : server().requests()) {
            lines.push_back(request["method"].get<std::string>() + " " +
                            request["target"].get<std::string>());
        }
        return lines;
    }
    // Creation requests for `entity`, and queries whose FROM names `entity`.
    static int countCreations(std::string_view entity) {
        return countLines(
            "POST /SolarWinds/InformationService/v3/Json/Create/" + std::string(entity), true);
    }
    static int countQueries(std::string_view entity) {
        std::string from = "%20FROM%20" + std::string(entity);
        return countLines(from, true) + countLines(from + "%20", false);
    }

    // Actions, properties and assignments as the server holds them.
    static std::vector<nlohmann::json> actionsTitled(const std::string& title) {
        std::vector<nlohmann::json> found;
        nlohmann::json state = server().state();
        for (const auto& action : state["actions"]) {
            if (action["Title"].get<std::string>() == title) found.push_back(action);
        }
        return found;
    }
    static std::vector<std::pair<std::string, std::string>> propertiesOf(std::int64_t actionId) {
        std::vector<std::pair<std::string, std::string>> found;
        nlohmann::json state = server().state();
        for (const auto& property : state["properties"]) {
            if (property["ActionID"] == actionId) {
                found.emplace_back(property["PropertyName"], property["PropertyValue"]);
            }
        }
        return found;
    }
    static std::vector<std::pair<std::int64_t, std::string>> assignmentsOf(std::int64_t actionId) {
        std::vector<std::pair<std::int64_t, std::string>> found;
        nlohmann::json state = server().state();
        for (const auto& row : state["assignments"]) {
            if (row["ActionID"] == actionId)
                found.emplace_back(row["ParentID"], row["CategoryType"]);
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    // A state with the given actions (id, title) on top of the seeded alert definitions.
    static nlohmann::json stateWithActions(
        const std::vector<std::pair<std::int64_t, std::string>>& actions) {
        nlohmann::json state = server().state();
        for (const auto& [id, title] : actions) {
            state["actions"].push_back({{"ActionID", id},
                                        {"ActionTypeID", "SendHttpRequest"},
                                        {"Title", title},
                                        {"Description", "Send Alerts to TestAct"},
                                        {"Enabled", true},
                                        {"SortOrder", 0}});
        }
        return state;
    }
    // The properties that an install with the fixture's settings gives the action.
    static void addProperties(nlohmann::json& state, std::int64_t actionId, bool reset) {
        std::string url = reset ? kResetUrl : kTriggerUrl;
        addProperties(state, actionId, storedProperties(kAppKey, url, reset));
    }
    static void addProperties(nlohmann::json& state, std::int64_t actionId,
                              const std::vector<std::pair<std::string, std::string>>& properties) {
        for (const auto& [name, value] : properties) {
            state["properties"].push_back(
                {{"ActionID", actionId}, {"PropertyName", name}, {"PropertyValue", value}});
        }
    }
    static void addAssignment(nlohmann::json& state, std::int64_t id, std::int64_t actionId,
                              std::int64_t alertId, const std::string& category,
                              const std::string& environment = "Alerting") {
        state["assignments"].push_back({{"ActionAssignmentID", id},
                                        {"ActionID", actionId},
                                        {"ParentID", alertId},
                                        {"EnvironmentType", environment},
                                        {"CategoryType", category}});
    }
    // Sets a member of the action with this ID as the server holds it.
    static void setActionMember(nlohmann::json& state, std::int64_t actionId,
                                const std::string& member, const nlohmann::json& value) {
        for (auto& action : state["actions"]) {
            if (action["ActionID"] == actionId) action[member] = value;
        }
    }

    solarwinds::SolarWindsClient sw_ = client();
    OrvellaTarget ov_;

  private:
    static int countLines(const std::string& part, bool atEnd) {
        int count = 0;
        for (const auto& line : requestLines()) {
            if (atEnd ? line.ends_with(part) : line.find(part) != std::string::npos) ++count;
        }
        return count;
    }
};

}  // namespace orvella::installer
