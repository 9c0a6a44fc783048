// An install on a server with thousands of alert definitions keeps to the request bound.
#include <gtest/gtest.h>

#include "installer/workflows.h"
#include "workflow_fixture.h"

namespace orvella::installer {
namespace {

struct ScaleCase {
    int alerts;
    std::size_t bound;
};

void PrintTo(const ScaleCase& scale, std::ostream* out) {
    *out << scale.alerts << " alerts, bound " << scale.bound;
}

class InstallScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(InstallScale, EveryAssignmentIsMadeWithinTheBound) {
    const auto [alerts, bound] = GetParam();
    testing::SwisServerProcess server(ServerOptions(alerts));
    solarwinds::HttpsSettings settings{.trustedCertificateFile = server.caCertFile()};
    settings.parallelRequestLimit = bound;
    solarwinds::HttpsTransport transport(settings);
    solarwinds::SolarWindsClient sw({.URL = server.baseUrl(),
                                     .Username = server.adminUser(),
                                     .Password = server.adminPassword()},
                                    transport);
    // The first assignments wait for each other until as many are in flight as the bound allows
    // (one more than 32 with no bound), so that the bound shows reached however slowly the client
    // starts its requests: under wine with other tests beside it, a delay of each request let the
    // peak fall short. A client that cannot reach it is let through after a minute.
    const std::size_t gathered = bound == 0 ? 33 : bound;
    server.addFault(
        {{"op", "create:Orion.ActionsAssignments"}, {"gather", gathered}, {"delay_ms", 60000}});

    auto installed = Install(sw, {.AppKey = "app-key",
                                  .APIToken = "token",
                                  .OrvellaApiUrl = "https://integrations.orvella.test/oim"});
    ASSERT_TRUE(installed) << installed.error().text;
    EXPECT_EQ(server.state()["assignments"].size(), 2u * alerts);
    auto counters = server.counters();
    RecordProperty("counters", counters.dump());
    // Per action: lookup, creation, six properties, lookup again, properties read back, the
    // assignment query and, after the assignments, the same read back; then the look after
    // writing: lookup, properties and assignments.
    EXPECT_EQ(counters["requests"], 1 + 2 * (1 + 1 + 6 + 1 + 1 + 1 + 1 + 3) + 2 * alerts);
    if (bound == 0) {
        // No bound: every assignment request of an action starts at once, each on its own thread
        // and its own connection.
        EXPECT_GT(counters["peak_in_flight"].get<std::size_t>(), 32u) << counters.dump();
        EXPECT_GT(counters["connections_opened"].get<std::size_t>(), 32u) << counters.dump();
        return;
    }
    // The bound is reached, not merely respected by running fewer at a time, and never passed.
    EXPECT_EQ(counters["peak_in_flight"].get<std::size_t>(), bound) << counters.dump();
    EXPECT_LE(counters["connections_opened"].get<std::size_t>(), bound) << counters.dump();
}

INSTANTIATE_TEST_SUITE_P(Bounds, InstallScale,
                         ::testing::Values(ScaleCase{3000, 32}, ScaleCase{500, 4},
                                           ScaleCase{60, 0}),
                         [](const auto& param) {
                             return std::to_string(param.param.alerts) + "AlertsBound" +
                                    std::to_string(param.param.bound);
                         });

}  // namespace
}  // namespace orvella::installer
