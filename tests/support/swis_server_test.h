// One stand-in SWIS server per test suite, reset before each test, and an HTTPS transport that
// trusts its certificate with every other setting at its default.
#pragma once

#include <gtest/gtest.h>

#include "solarwinds/client.h"
#include "solarwinds/https_transport.h"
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

    static void SetUpTestSuite() {
        server_ = new SwisServerProcess(ServerOptions(kAlerts));
        https_ = new solarwinds::HttpsTransport(trusting());
    }
    static void TearDownTestSuite() {
        delete https_;
        https_ = nullptr;
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        server_->reset(kAlerts);
        server_->clearFaults();
        server_->clearRequests();
    }

    static SwisServerProcess& server() { return *server_; }
    // Settings that trust the server's certificate and send every request once (a test of
    // retries asks for them), the others at their defaults.
    static solarwinds::HttpsSettings trusting() {
        return {.trustedCertificateFile = server_->caCertFile(), .retryLimit = 0};
    }
    // The server's address with its administrator's credentials.
    static solarwinds::SolarWindsServer admin() {
        return {.URL = server_->baseUrl(),
                .Username = server_->adminUser(),
                .Password = server_->adminPassword()};
    }
    // A client of `account` (by default the server's administrator), sending through `transport`
    // (by default one that trusts the server's certificate).
    static solarwinds::SolarWindsClient client(solarwinds::SolarWindsServer account,
                                               solarwinds::Transport* transport = nullptr) {
        return {std::move(account), transport != nullptr ? *transport : *https_};
    }
    static solarwinds::SolarWindsClient client(solarwinds::Transport* transport = nullptr) {
        return client(admin(), transport);
    }

  private:
    static inline SwisServerProcess* server_ = nullptr;
    static inline solarwinds::HttpsTransport* https_ = nullptr;
};

}  // namespace orvella::testing
