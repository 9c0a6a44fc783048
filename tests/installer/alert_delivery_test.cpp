// What an installed integration does when an alert fires: the server runs the actions, and the
// Orvella endpoint receives the alert with the app key in the body and the token in the URL.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "installer/workflows.h"
#include "workflow_fixture.h"

namespace orvella::installer {
namespace {

using nlohmann::json;

class AlertDelivery : public WorkflowTest {
  protected:
    testing::OrvellaEndpointProcess endpoint_;
};

TEST_F(AlertDelivery, FiredAndResetAlertsReachTheEndpointAsJson) {
    server().reset(4);  // the fourth alert has an entity apart from its node
    ov_.AppKey = "key \"with\" quotes\\";
    ov_.APIToken = "tok&en=1 2";
    ov_.OrvellaApiUrl = endpoint_.baseUrl() + "/oim/";
    ASSERT_TRUE(Install(sw_, ov_));

    json fired = server().fire(4, "Trigger");
    json reset = server().fire(4, "Reset");
    ASSERT_EQ(fired["delivered"].size(), 1u) << fired.dump();
    ASSERT_EQ(reset["delivered"].size(), 1u) << reset.dump();
    json received = endpoint_.received();
    ASSERT_EQ(received.size(), 2u) << received.dump();

    // What the endpoint must receive: the alert's own values as the server seeded them, each
    // under its key, and nothing else.
    json alert;
    json state = server().state();
    for (const auto& seeded : state["alerts"]) {
        if (seeded["AlertID"] == 4) alert = seeded;
    }
    ASSERT_FALSE(alert.is_null());
    const char* severityNames[] = {"Information", "Warning", "Critical", "Serious", "Notice"};
    json expected = {
        {"app_key", "key \"with\" quotes\\"},
        {"status", severityNames[alert["Severity"].get<int>()]},
        {"alert", alert["AlertMessage"]},
        {"host", alert["RelatedNodeCaption"]},
        {"object", alert["EntityCaption"]},
        {"object_type", alert["ObjectType"]},
        {"description", alert["Description"]},
        {"solarwinds_url", alert["AlertDetailsUrl"]},
        {"acknowledged", alert["Acknowledged"]},
        {"acknowledged_by", alert["AcknowledgedBy"]},
        {"solarwinds_object_id", std::to_string(alert["AlertObjectID"].get<int>())},
    };
    for (const auto& [request, isReset] :
         {std::pair{received[0], false}, std::pair{received[1], true}}) {
        SCOPED_TRACE(isReset ? "reset" : "trigger");
        EXPECT_EQ(request["method"], "POST");
        EXPECT_EQ(request["path"], "/oim/solarwinds/alerts");
        EXPECT_EQ(request["query"]["access_token"], "tok&en=1 2");
        EXPECT_EQ(request["headers"]["content-type"], "application/json");
        json body = json::parse(request["body"].get<std::string>());
        // The server's clock fills the time stamp: its form is all a test can know.
        ASSERT_TRUE(body.contains("timestamp"));
        EXPECT_TRUE(std::regex_match(body["timestamp"].get<std::string>(),
                                     std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?Z)")))
            << body["timestamp"];
        body.erase("timestamp");
        json want = expected;
        if (isReset) want["reset"] = true;
        for (const auto& [key, value] : want.items()) EXPECT_EQ(body[key], value) << key;
        EXPECT_EQ(body, want);
    }
}

}  // namespace
}  // namespace orvella::installer
