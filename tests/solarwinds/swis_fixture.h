// One stand-in SWIS server per test suite, reset before each test, and a client record for it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "solarwinds/client.h"
#include "solarwinds/https_settings.h"
#include "support/swis_server_process.h"

namespace orvella::solarwinds {

inline testing::SwisServerOptions serverOptions(int alerts, bool http = false, bool san = false) {
    testing::SwisServerOptions options;
    options.alerts = alerts;
    options.http = http;
    options.san = san;
    return options;
}

class SwisServerTest : public ::testing::Test {
  protected:
    static constexpr int kAlerts = 3;

    static void SetUpTestSuite() {
        server_ = new testing::SwisServerProcess(serverOptions(kAlerts));
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        server_->reset(kAlerts);
        server_->clearFaults();
        server_->clearRequests();
        SetTrustedCertificateFile(server_->caCertFile());
        SetExchangeTimeLimit(std::chrono::seconds(120));
    }
    void TearDown() override { SetTrustedCertificateFile(""); }

    static testing::SwisServerProcess& server() { return *server_; }
    static SolarWindsClient client() {
        SolarWindsClient c;
        c.URL = server_->baseUrl();
        c.Username = server_->adminUser();
        c.Password = server_->adminPassword();
        return c;
    }

  private:
    static inline testing::SwisServerProcess* server_ = nullptr;
};

// Sets (or, with nothing, removes) an environment variable for the life of the object.
class ScopedEnvironment {
  public:
    ScopedEnvironment(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        apply(value);
    }
    ~ScopedEnvironment() { apply(old_); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    void apply(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace orvella::solarwinds
