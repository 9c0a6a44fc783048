// What an installed integration does when an alert fires: the server runs the actions, and the
// Orvella endpoint receives the alert with the app key in the body and the token in the URL.
#include <gtest/gtest.h>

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
    sw_.AppKey = "key \"with\" quotes\\";
    sw_.APIToken = "tok&en=1 2";
    sw_.OrvellaApiUrl = endpoint_.baseUrl() + "/oim/";
    ASSERT_TRUE(Install(sw_));

    json fired = server().fire(2, "Trigger");
    json reset = server().fire(2, "Reset");
    ASSERT_EQ(fired["delivered"].size(), 1u) << fired.dump();
    ASSERT_EQ(reset["delivered"].size(), 1u) << reset.dump();
    json received = endpoint_.received();
    ASSERT_EQ(received.size(), 2u) << received.dump();

    for (const auto& [request, isReset] :
         {std::pair{received[0], false}, std::pair{received[1], true}}) {
        SCOPED_TRACE(isReset ? "reset" : "trigger");
        EXPECT_EQ(request["method"], "POST");
        EXPECT_EQ(request["path"], isReset ? "/oim//solarwinds/alerts" : "/oim/solarwinds/alerts");
        EXPECT_EQ(request["query"]["access_token"], "tok&en=1 2");
        EXPECT_EQ(request["headers"]["content-type"], "application/json");
        json body = json::parse(request["body"].get<std::string>());
        EXPECT_EQ(body["app_key"], "key \"with\" quotes\\");
        EXPECT_EQ(body.size(), isReset ? 13u : 12u);
        if (isReset) {
            EXPECT_EQ(body["reset"], true);
        }
        EXPECT_EQ(body["solarwinds_object_id"], "1002");
    }
}

}  // namespace
}  // namespace orvella::installer
