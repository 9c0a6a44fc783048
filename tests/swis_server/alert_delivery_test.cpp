// Firing an alert on the stand-in server runs its HTTP-request actions against the stand-in
// Orvella endpoint, with the alert variables of the stored body expanded.
#include <gtest/gtest.h>

#include "support/swis_server_process.h"

namespace orvella::testing {
namespace {

using nlohmann::json;

const std::string kSwisJson = "/SolarWinds/InformationService/v3/Json/";

// The forwarding body, one "key": value line per member, in the form the installer stores it.
std::string forwardingBody(const std::string& appKey, bool reset) {
    std::string body =
        "{\n\"app_key\": \"" + appKey +
        "\",\n"
        "\"status\": \"${N=Alerting;M=Severity}\",\n"
        "\"alert\": \"${N=Alerting;M=AlertMessage}\",\n"
        "\"host\": \"${N=SWQL;M=SELECT TOP 1 RelatedNodeCaption FROM Orion.AlertObjects "
        "WHERE AlertObjectID = ${N=Alerting;M=AlertObjectID} }\",\n"
        "\"object\": \"${N=SWQL;M=SELECT TOP 1 EntityCaption FROM Orion.AlertObjects WHERE "
        "AlertObjectID = ${N=Alerting;M=AlertObjectID} }\",\n"
        "\"object_type\": \"${N=Alerting;M=ObjectType}\",\n"
        "\"description\": \"${N=Alerting;M=AlertDescription}\",\n"
        "\"solarwinds_url\": \"${N=Alerting;M=AlertDetailsUrl}\",\n"
        "\"acknowledged\": \"${N=Alerting;M=Acknowledged}\",\n"
        "\"acknowledged_by\": \"${N=Alerting;M=AcknowledgedBy}\",\n"
        "\"timestamp\": \"${N=SWQL;M=SELECT GETUTCDATE() as a1 FROM Orion.Engines}\",\n"
        "\"solarwinds_object_id\": \"${N=Alerting;M=AlertObjectID}\"";
    body += reset ? ",\n\"reset\": true\n}" : "\n}";
    return body;
}

class AlertDelivery : public ::testing::Test {
  protected:
    AlertDelivery() : server_(withAlerts(3)) {}

    static SwisServerOptions withAlerts(int alerts) {
        SwisServerOptions options;
        options.alerts = alerts;
        return options;
    }

    HttpAnswer post(const std::string& rest, const std::string& body) {
        HttpAnswer answer = HttpExchange(
            "POST", server_.baseUrl() + kSwisJson + rest, body, server_.caCertFile(),
            {"Content-Type: application/json", "Authorization: Basic YWRtaW46YWRtaW4tc2VjcmV0"});
        EXPECT_EQ(answer.status, 200) << rest << ": " << answer.body;
        return answer;
    }

    // Creates an action with the six properties the installer gives it; returns its ID.
    long long install(const std::string& title, const std::string& url, const std::string& body) {
        HttpAnswer created =
            post("Create/Orion.Actions", "{\"ActionTypeID\": \"SendHttpRequest\", \"Title\": \"" +
                                             title + "\", \"Enabled\": true, \"SortOrder\": 0}");
        std::string uri = json::parse(created.body).get<std::string>();
        long long id = std::stoll(uri.substr(uri.find("ActionID=") + 9));
        for (const auto& [name, value] :
             std::vector<std::pair<std::string, std::string>>{{"executionIfAknowledge", "True"},
                                                              {"executionRepeatTimeSpan", "0"},
                                                              {"HttpRequestBody", body},
                                                              {"ContentType", "application/json"},
                                                              {"HttpRequestMethod", "2"},
                                                              {"HttpRequestUrl", url}}) {
            json property = {{"ActionID", id}, {"PropertyName", name}, {"PropertyValue", value}};
            post("Create/Orion.ActionsProperties", property.dump());
        }
        return id;
    }

    void assign(long long actionId, int alertId, const std::string& category,
                const std::string& environment = "Alerting") {
        json assignment = {{"ActionID", actionId},
                           {"ParentID", alertId},
                           {"EnvironmentType", environment},
                           {"CategoryType", category}};
        post("Create/Orion.ActionsAssignments", assignment.dump());
    }

    SwisServerProcess server_;
    OrvellaEndpointProcess endpoint_;
};

TEST_F(AlertDelivery, TriggerAndResetReachTheEndpointWithTheAlertsValues) {
    const std::string url = endpoint_.baseUrl() + "/solarwinds/alerts?access_token=tok";
    long long trigger = install("Send to Orvella - Trigger", url, forwardingBody("key-1", false));
    long long reset = install("Send to Orvella - Reset", url, forwardingBody("key-1", true));
    assign(trigger, 2, "Trigger");
    assign(reset, 2, "Reset");
    json alert = server_.state()["alerts"][1];

    json fired = server_.fire(2, "Trigger");
    ASSERT_EQ(fired["delivered"].size(), 1u) << fired.dump();
    EXPECT_EQ(fired["delivered"][0]["action_id"], trigger);
    EXPECT_EQ(fired["delivered"][0]["status"], 202);
    server_.fire(2, "Reset");

    json received = endpoint_.received();
    ASSERT_EQ(received.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const json& request = received[i];
        EXPECT_EQ(request["method"], "POST");
        EXPECT_EQ(request["path"], "/solarwinds/alerts");
        EXPECT_EQ(request["query"]["access_token"], "tok");
        EXPECT_EQ(request["headers"]["content-type"], "application/json");
        json body = json::parse(request["body"].get<std::string>(), nullptr, false);
        ASSERT_TRUE(body.is_object()) << request["body"];
        EXPECT_EQ(body.size(), i == 0 ? 12u : 13u);
        EXPECT_EQ(body["app_key"], "key-1");
        EXPECT_EQ(body["status"], "Warning");
        EXPECT_EQ(body["alert"], alert["AlertMessage"]);
        EXPECT_EQ(body["host"], alert["RelatedNodeCaption"]);
        EXPECT_EQ(body["object"], alert["EntityCaption"]);
        EXPECT_EQ(body["object_type"], alert["ObjectType"]);
        EXPECT_EQ(body["description"], alert["Description"]);
        EXPECT_EQ(body["solarwinds_url"], alert["AlertDetailsUrl"]);
        EXPECT_EQ(body["acknowledged"], "Not Acknowledged");
        EXPECT_EQ(body["acknowledged_by"], "");
        EXPECT_EQ(body["solarwinds_object_id"],
                  std::to_string(alert["AlertObjectID"].get<long long>()));
        EXPECT_FALSE(body["timestamp"].get<std::string>().empty());
        if (i == 1) {
            EXPECT_EQ(body["reset"], true);
        }
    }
}

TEST_F(AlertDelivery, OnlyActionsAssignedToTheAlertInThatCategoryRun) {
    const std::string url = endpoint_.baseUrl() + "/solarwinds/alerts?access_token=tok";
    long long trigger = install("Send to Orvella - Trigger", url, forwardingBody("k", false));
    assign(trigger, 1, "Trigger");
    EXPECT_EQ(server_.fire(1, "Reset")["delivered"].size(), 0u);
    EXPECT_EQ(server_.fire(2, "Trigger")["delivered"].size(), 0u);
    EXPECT_EQ(endpoint_.received().size(), 0u);
    EXPECT_EQ(server_.fire(1, "Trigger")["delivered"].size(), 1u);
    EXPECT_EQ(endpoint_.received().size(), 1u);
    endpoint_.clearReceived();
    EXPECT_EQ(endpoint_.received().size(), 0u);
    EXPECT_THROW(server_.fire(99, "Trigger"), std::runtime_error) << "no such alert definition";
    EXPECT_THROW(server_.fire(1, "Sometimes"), std::runtime_error) << "no such category";
}

TEST_F(AlertDelivery, OnlyLoopbackTargetsAreContacted) {
    // 192.0.2.1 is a documentation address; the server must refuse it before any traffic.
    long long action = install("Elsewhere", "http://192.0.2.1/solarwinds/alerts?access_token=t",
                               forwardingBody("k", false));
    assign(action, 3, "Trigger");
    json delivered = server_.fire(3, "Trigger")["delivered"];
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0]["status"], 0);
    EXPECT_NE(delivered[0]["error"].get<std::string>().find("loopback"), std::string::npos);
}

// What decides whether an action runs at all, each changed through the SWIS interface as a client
// would change it: a disabled action, one of another type and an assignment outside the alerting
// environment deliver nothing; enabling the action by an update makes it deliver.
TEST_F(AlertDelivery, DisabledOtherTypeAndOtherEnvironmentDeliverNothing) {
    const std::string url = endpoint_.baseUrl() + "/solarwinds/alerts?access_token=tok";
    long long action = install("Send to Orvella - Trigger", url, forwardingBody("k", false));
    assign(action, 1, "Trigger");
    assign(action, 2, "Trigger", "Reporting");
    const std::string uri =
        "swis://SOLARWINDS-ORION/Orion/Orion.Actions/ActionID=" + std::to_string(action);

    post(uri, R"({"Enabled": false})");
    EXPECT_EQ(server_.fire(1, "Trigger")["delivered"].size(), 0u) << "disabled";
    post(uri, R"({"Enabled": true, "ActionTypeID": "Email"})");
    EXPECT_EQ(server_.fire(1, "Trigger")["delivered"].size(), 0u) << "another type";
    post(uri, R"({"ActionTypeID": "SendHttpRequest"})");
    EXPECT_EQ(server_.fire(2, "Trigger")["delivered"].size(), 0u) << "another environment";
    EXPECT_EQ(endpoint_.received().size(), 0u);

    EXPECT_EQ(server_.fire(1, "Trigger")["delivered"].size(), 1u);
    ASSERT_EQ(endpoint_.received().size(), 1u);
    EXPECT_EQ(endpoint_.received()[0]["method"], "POST");

    // A property's value changed by an update is what the next firing sends.
    post("swis://SOLARWINDS-ORION/Orion/Orion.ActionsProperties/ActionID=" +
             std::to_string(action) + ",PropertyName=HttpRequestMethod",
         R"({"PropertyValue": "1"})");
    endpoint_.clearReceived();
    EXPECT_EQ(server_.fire(1, "Trigger")["delivered"].size(), 1u);
    ASSERT_EQ(endpoint_.received().size(), 1u);
    EXPECT_EQ(endpoint_.received()[0]["method"], "GET");
}

// Every action run leaves its row in Orion.AlertHistory: 6 when the target answered 2xx, 5 with
// the HTTP status or the transport failure otherwise. The SWIS port itself answers a path outside
// its service 404; a port nobody listens on refuses the connection.
TEST_F(AlertDelivery, EachRunIsRecordedInTheAlertHistory) {
    const std::string good = endpoint_.baseUrl() + "/solarwinds/alerts?access_token=tok";
    long long delivered = install("Delivered", good, forwardingBody("k", false));
    long long refused =
        install("Refused", server_.baseUrl() + "/solarwinds/alerts", forwardingBody("k", false));
    std::string gone;
    {
        OrvellaEndpointProcess stopped;
        gone = stopped.baseUrl() + "/solarwinds/alerts";
    }
    long long unreachable = install("Unreachable", gone, forwardingBody("k", false));
    for (long long action : {delivered, refused, unreachable}) assign(action, 1, "Trigger");
    server_.fire(1, "Trigger");

    auto query = [&](const std::string& swql) {
        HttpAnswer answer = HttpExchange("POST", server_.baseUrl() + kSwisJson + "Query",
                                         json({{"query", swql}}).dump(), server_.caCertFile(),
                                         {"Content-Type: application/json",
                                          "Authorization: Basic cmVhZGVyOnJlYWRlci1zZWNyZXQ="});
        EXPECT_EQ(answer.status, 200) << answer.body;
        return json::parse(answer.body)["results"];
    };
    json rows = query(
        "SELECT ActionID, EventType, Message, AlertObjectID, AccountID FROM Orion.AlertHistory "
        "WHERE TimeStamp >= ADDSECOND(-60, GETUTCDATE()) ORDER BY AlertHistoryID");
    ASSERT_EQ(rows.size(), 3u) << rows.dump();
    json alert = server_.state()["alerts"][0];
    EXPECT_EQ(rows[0]["ActionID"], delivered);
    EXPECT_EQ(rows[0]["EventType"], 6);
    EXPECT_EQ(rows[1]["ActionID"], refused);
    EXPECT_EQ(rows[1]["EventType"], 5);
    EXPECT_NE(rows[1]["Message"].get<std::string>().find("HTTP 404"), std::string::npos)
        << rows[1]["Message"];
    EXPECT_EQ(rows[2]["ActionID"], unreachable);
    EXPECT_EQ(rows[2]["EventType"], 5);
    EXPECT_NE(rows[2]["Message"].get<std::string>().find("no answer"), std::string::npos)
        << rows[2]["Message"];
    for (const auto& row : rows) {
        EXPECT_EQ(row["AlertObjectID"], alert["AlertObjectID"]);
        EXPECT_EQ(row["AccountID"], "");
        EXPECT_EQ(row["Message"].get<std::string>().find("tok"), std::string::npos);
    }
}

}  // namespace
}  // namespace orvella::testing
