// A test alert leaves through the proxy of this machine's environment, as every request of the
// program does: the proxy variable of the endpoint's scheme, NO_PROXY, and a proxy that cannot be
// reached told as such. ("vm" is a name for 127.0.0.1 here that is not a loopback name.)
#include <gtest/gtest.h>

#include <string>

#include "connect_proxy.h"
#include "installer/test_alert.h"
#include "installer/test_alert_text.h"
#include "solarwinds/https_transport.h"
#include "support/swis_server_process.h"
#include "swis_fixture.h"

namespace orvella::solarwinds {
namespace {

class TestAlertProxy : public ::testing::Test {
  protected:
    // The endpoint by name, so that the proxy rules apply to it.
    installer::TestSource settings() const {
        return {.settings = {.AppKey = "key",
                             .APIToken = "token",
                             .OrvellaApiUrl = "http://vm:" + std::to_string(endpoint_.port())}};
    }
    installer::TestAnswer send() {
        auto report = installer::RunTestAlert(settings(), orvella_, false);
        EXPECT_TRUE(report);
        return report->answers.front();
    }

    testing::OrvellaEndpointProcess endpoint_{{"--token", "token", "--app-key", "key"}};
    testing::ConnectProxy proxy_;
    HttpsTransport orvella_{installer::OrvellaHttpsSettings({})};
    ScopedEnvironment httpLower_{"http_proxy", std::nullopt};
    ScopedEnvironment noUpper_{"NO_PROXY", std::nullopt};
    ScopedEnvironment noLower_{"no_proxy", std::nullopt};
    ScopedEnvironment httpUpper_{"HTTP_PROXY", proxy_.url()};
};

TEST_F(TestAlertProxy, GoesThroughTheProxyOfItsSchemeUnlessNoProxyNamesTheHost) {
    // The proxy answers a plain request itself: only a request that went through it gets 200.
    EXPECT_EQ(send().httpStatus, 200);
    ASSERT_EQ(proxy_.requestLines().size(), 1u);
    EXPECT_TRUE(proxy_.requestLines()[0].starts_with(
        "POST http://vm:" + std::to_string(endpoint_.port()) + "/solarwinds/alerts?"))
        << proxy_.requestLines()[0];
    EXPECT_TRUE(endpoint_.received().empty());

    ScopedEnvironment bypass("NO_PROXY", "vm");
    EXPECT_EQ(send().httpStatus, 202);
    EXPECT_EQ(endpoint_.received().size(), 1u);
    EXPECT_EQ(proxy_.requestLines().size(), 1u);
}

TEST_F(TestAlertProxy, AProxyThatCannotBeReachedIsToldAsSuch) {
    ScopedEnvironment unreachable("HTTP_PROXY", "http://127.0.0.1:1");
    installer::TestAnswer answer = send();
    EXPECT_EQ(answer.verdict, installer::TestVerdict::Unreachable);
    EXPECT_EQ(answer.failure.cause, Cause::ProxyRefused);
    EXPECT_EQ(installer::AnswerSentence(answer),
              "The test alert did not reach Orvella: the proxy refused the connection");
    EXPECT_EQ(
        installer::AnswerHint(answer, settings::Face::CommandLine, installer::TestForm::Settings),
        "Hint: the proxy refused the connection to Orvella; check HTTPS_PROXY, HTTP_PROXY "
        "and NO_PROXY.");
}

}  // namespace
}  // namespace orvella::solarwinds
