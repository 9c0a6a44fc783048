// One stand-in SWIS server per test suite, reset before each test, with its certificate trusted
// by the client and the client's time limit at its default.
#pragma once

#include <gtest/gtest.h>

#include <chrono>

#include "solarwinds/client.h"
#include "solarwinds/https_settings.h"
#include "support/swis_server_process.h"

namespace orvella::testing {

inline SwisServerOptions ServerOptions(int alerts, bool http = false, bool san = false) {
    SwisServerOptions options;
    options.alerts = alerts;
    options.http = http;
    options.san = san;
    return options;
}

class SwisServerTest : public ::testing::Test {
  protected:
    static constexpr int kAlerts = 3;

    static void SetUpTestSuite() { server_ = new SwisServerProcess(ServerOptions(kAlerts)); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        server_->reset(kAlerts);
        server_->clearFaults();
        server_->clearRequests();
        solarwinds::SetTrustedCertificateFile(server_->caCertFile());
        solarwinds::SetExchangeTimeLimit(std::chrono::seconds(120));
    }
    void TearDown() override { solarwinds::SetTrustedCertificateFile(""); }

    static SwisServerProcess& server() { return *server_; }
    // A client record for the server's administrator.
    static solarwinds::SolarWindsClient client() {
        solarwinds::SolarWindsClient c;
        c.URL = server_->baseUrl();
        c.Username = server_->adminUser();
        c.Password = server_->adminPassword();
        return c;
    }

  private:
    static inline SwisServerProcess* server_ = nullptr;
};

}  // namespace orvella::testing
