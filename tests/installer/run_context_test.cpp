// The clients a run gives: through its own transport, and through the transports that trust one
// certificate a person chose.
#include <gtest/gtest.h>

#include <string>

#include "installer/run_context.h"
#include "support/files.h"
#include "support/swis_server_test.h"

namespace orvella::installer {
namespace {

class RunContextTest : public testing::SwisServerTest {};

// The run trusts the system store alone, which does not know the stand-in's certificate, and
// sends every request once.
TEST_F(RunContextTest,
       ATrustedCertificateServesItsClientsAloneAndEarlierClientsKeepTheirTransport) {
    RunContext run{{.retryLimit = 0}};
    auto untrusted = run.Connect(admin()).GetAlerts();
    ASSERT_FALSE(untrusted);
    EXPECT_EQ(untrusted.error().cause, Cause::UntrustedCertificate);

    const std::string pem = testing::ReadFile(server().caCertFile());
    solarwinds::SolarWindsClient trusting = run.ConnectTrusting(admin(), pem);
    EXPECT_TRUE(trusting.GetAlerts());
    EXPECT_EQ(trusting.Carrier().RetryLimit(), 0u) << "the run's other settings are kept";
    EXPECT_EQ(&run.ConnectTrusting(admin(), pem).Carrier(), &trusting.Carrier())
        << "one transport per certificate";
    EXPECT_FALSE(run.Connect(admin()).GetAlerts()) << "the run's own transport is unchanged";

    // Another certificate gets a transport of its own, and the first one's clients still send.
    testing::SwisServerProcess other(testing::ServerOptions(0));
    solarwinds::SolarWindsClient second = run.ConnectTrusting(
        {.URL = other.baseUrl(), .Username = other.adminUser(), .Password = other.adminPassword()},
        testing::ReadFile(other.caCertFile()));
    EXPECT_TRUE(second.GetAlerts());
    EXPECT_NE(&second.Carrier(), &trusting.Carrier());
    EXPECT_TRUE(trusting.GetAlerts());
}

}  // namespace
}  // namespace orvella::installer
