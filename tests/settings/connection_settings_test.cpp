// The connection settings as the environment and the certificate option give them: the defaults,
// the values refused before any request, and the settings seen from the transport's side.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <vector>

#include "settings/connection_settings.h"
#include "swis_fixture.h"

namespace orvella::settings {
namespace {

using namespace std::chrono_literals;
using solarwinds::HttpsSettings;
using solarwinds::HttpsTransport;
using solarwinds::ScopedEnvironment;
using testing::SwisServerTest;

// Every variable the loader reads, unset for the life of the object.
struct CleanEnvironment {
    ScopedEnvironment file{"ORVELLA_SW_CA_CERT", std::nullopt};
    ScopedEnvironment timeout{"ORVELLA_SW_TIMEOUT", std::nullopt};
    ScopedEnvironment parallel{"ORVELLA_SW_PARALLEL", std::nullopt};
    ScopedEnvironment retries{"ORVELLA_SW_RETRIES", std::nullopt};
};

TEST(LoadConnectionSettings, DefaultsWhenNothingIsSetOrAVariableIsEmpty) {
    CleanEnvironment clean;
    for (bool empty : {false, true}) {
        SCOPED_TRACE(empty);
        std::optional<std::string> value;
        if (empty) value = "";
        ScopedEnvironment timeout("ORVELLA_SW_TIMEOUT", value);
        ScopedEnvironment parallel("ORVELLA_SW_PARALLEL", value);
        ScopedEnvironment retries("ORVELLA_SW_RETRIES", value);
        ScopedEnvironment file("ORVELLA_SW_CA_CERT", value);
        auto settings = LoadConnectionSettings();
        ASSERT_TRUE(settings) << settings.error().text;
        EXPECT_EQ(settings->exchangeTimeLimit, 120s);
        EXPECT_EQ(settings->parallelRequestLimit, 32u);
        EXPECT_EQ(settings->retryLimit, 2u);
        EXPECT_EQ(settings->trustedCertificateFile, "");
    }
}

TEST(LoadConnectionSettings, WholeNumbersInRangeAreTaken) {
    CleanEnvironment clean;
    struct Bounds {
        std::size_t seconds, parallel, retries;
    };
    for (const Bounds& b : {Bounds{0, 0, 0}, Bounds{86400, 1024, 10}}) {
        SCOPED_TRACE(b.seconds);
        ScopedEnvironment timeout("ORVELLA_SW_TIMEOUT", std::to_string(b.seconds));
        ScopedEnvironment parallel("ORVELLA_SW_PARALLEL", std::to_string(b.parallel));
        ScopedEnvironment retries("ORVELLA_SW_RETRIES", std::to_string(b.retries));
        auto settings = LoadConnectionSettings();
        ASSERT_TRUE(settings) << settings.error().text;
        EXPECT_EQ(settings->exchangeTimeLimit, std::chrono::seconds(b.seconds));
        EXPECT_EQ(settings->parallelRequestLimit, b.parallel);
        EXPECT_EQ(settings->retryLimit, b.retries);
    }
}

struct BadNumber {
    const char* variable;
    const char* value;
};

TEST(LoadConnectionSettings, ANumberOutOfPlaceIsRefusedNamingTheVariable) {
    CleanEnvironment clean;
    const std::map<std::string, std::string> rule{
        {"ORVELLA_SW_TIMEOUT", "a whole number of seconds from 0 to 86400 (0: no limit)"},
        {"ORVELLA_SW_PARALLEL", "a whole number from 0 to 1024 (0: no limit)"},
        {"ORVELLA_SW_RETRIES", "a whole number from 0 to 10"},
    };
    for (const auto& bad : std::vector<BadNumber>{{"ORVELLA_SW_TIMEOUT", "-3"},
                                                  {"ORVELLA_SW_TIMEOUT", "1.5"},
                                                  {"ORVELLA_SW_TIMEOUT", " 7"},
                                                  {"ORVELLA_SW_TIMEOUT", "7s"},
                                                  {"ORVELLA_SW_TIMEOUT", "86401"},
                                                  {"ORVELLA_SW_TIMEOUT", "99999999999999999999999"},
                                                  {"ORVELLA_SW_PARALLEL", "many"},
                                                  {"ORVELLA_SW_PARALLEL", "+8"},
                                                  {"ORVELLA_SW_PARALLEL", "1025"},
                                                  {"ORVELLA_SW_RETRIES", "11"},
                                                  {"ORVELLA_SW_RETRIES", "two"}}) {
        SCOPED_TRACE(std::string(bad.variable) + "=" + bad.value);
        ScopedEnvironment variable(bad.variable, bad.value);
        auto settings = LoadConnectionSettings();
        ASSERT_FALSE(settings);
        EXPECT_EQ(settings.error().text, std::string(bad.variable) + " must be " +
                                             rule.at(bad.variable) + ", not \"" + bad.value + "\"");
    }
}

TEST(LoadConnectionSettings, ExchangeLimitComesFromTheEnvironment) {
    {
        ScopedEnvironment limit("ORVELLA_SW_TIMEOUT", "7");
        ScopedEnvironment parallel("ORVELLA_SW_PARALLEL", "0");
        HttpsSettings settings = LoadConnectionSettings().value();
        EXPECT_EQ(settings.exchangeTimeLimit, 7s);
        EXPECT_EQ(settings.parallelRequestLimit, 0u);
    }
    {
        // Values that are no whole number in range leave no settings to run with: the run stops
        // before anything is sent, naming the variable.
        ScopedEnvironment limit("ORVELLA_SW_TIMEOUT", "-3");
        auto refused = LoadConnectionSettings();
        ASSERT_FALSE(refused);
        EXPECT_NE(refused.error().text.find("ORVELLA_SW_TIMEOUT"), std::string::npos);
    }
    {
        ScopedEnvironment parallel("ORVELLA_SW_PARALLEL", "many");
        auto refused = LoadConnectionSettings();
        ASSERT_FALSE(refused);
        EXPECT_NE(refused.error().text.find("ORVELLA_SW_PARALLEL"), std::string::npos);
    }
    {
        HttpsSettings settings = LoadConnectionSettings().value();
        EXPECT_EQ(settings.exchangeTimeLimit, 120s) << "the default, with nothing set";
        EXPECT_EQ(settings.parallelRequestLimit, 32u);
    }
}

class CertificateFileTest : public SwisServerTest {
  protected:
    void SetUp() override {
        SwisServerTest::SetUp();
        folder_ = std::filesystem::temp_directory_path() /
                  ("orvella-certificate-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string file(const std::string& name, const std::string& text) {
        auto path = folder_ / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    static std::string serverCertificate() {
        std::ifstream in(server().caCertFile());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    CleanEnvironment clean_;
    std::filesystem::path folder_;
};

TEST_F(CertificateFileTest, AFileThatCannotServeIsRefusedNamingItAndWhereItWasGiven) {
    struct Case {
        std::string path;
        std::string what;
    };
    std::vector<Case> cases{
        {(folder_ / "missing.pem").string(), "does not exist"},
        {folder_.string(), "is a folder, not a file"},
        {file("empty.pem", ""), "is empty"},
        {file("text.pem", "not a certificate\n"), "holds no PEM certificate"},
        {file("key.pem", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"),
         "holds no PEM certificate"},
        {file("cut.pem", serverCertificate().substr(0, 200)), "holds no PEM certificate"},
    };
    if (::geteuid() != 0) {  // the superuser reads a file whatever its mode
        std::string locked = file("locked.pem", serverCertificate());
        ::chmod(locked.c_str(), 0);
        cases.push_back({locked, "cannot be read"});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto byOption = LoadConnectionSettings(c.path);
        ASSERT_FALSE(byOption);
        EXPECT_EQ(byOption.error().text,
                  "The certificate file \"" + c.path + "\" given by --sw_ca_cert " + c.what);
        ScopedEnvironment variable("ORVELLA_SW_CA_CERT", c.path);
        auto byVariable = LoadConnectionSettings();
        ASSERT_FALSE(byVariable);
        EXPECT_EQ(byVariable.error().text,
                  "The certificate file \"" + c.path + "\" given by ORVELLA_SW_CA_CERT " + c.what);
    }
}

TEST_F(CertificateFileTest, AUsableFileIsTrustedAndTheOptionWinsOverTheVariable) {
    std::string withText =
        file("with-text.pem", "Exported from the server\n" + serverCertificate());
    ScopedEnvironment variable("ORVELLA_SW_CA_CERT", (folder_ / "missing.pem").string());
    auto settings = LoadConnectionSettings(withText);
    ASSERT_TRUE(settings) << settings.error().text;
    EXPECT_EQ(settings->trustedCertificateFile, withText);
    HttpsTransport trusting(*settings);
    EXPECT_TRUE(client(&trusting).GetAlerts());

    ScopedEnvironment usable("ORVELLA_SW_CA_CERT", server().caCertFile());
    settings = LoadConnectionSettings();
    ASSERT_TRUE(settings) << settings.error().text;
    EXPECT_EQ(settings->trustedCertificateFile, server().caCertFile());
}

TEST_F(CertificateFileTest, TheVariablesFileIsTrustedByTheTransport) {
    ScopedEnvironment file("ORVELLA_SW_CA_CERT", server().caCertFile());
    HttpsSettings settings = LoadConnectionSettings().value();
    EXPECT_EQ(settings.trustedCertificateFile, server().caCertFile());
    HttpsTransport fromEnvironment(settings);
    EXPECT_TRUE(client(&fromEnvironment).GetAlerts());
}

class DefaultsTest : public SwisServerTest {
  protected:
    CleanEnvironment clean_;
};

// The defaults seen from the transport and, for the bound, from the server: with every request
// held a while, the transport made from the unset environment has exactly 32 in flight at once,
// over 32 connections.
TEST_F(DefaultsTest, TheTransportOfTheUnsetEnvironmentKeepsTheDefaults) {
    ScopedEnvironment trust("ORVELLA_SW_CA_CERT", server().caCertFile());
    auto settings = LoadConnectionSettings();
    ASSERT_TRUE(settings) << settings.error().text;
    HttpsTransport transport(*settings);
    EXPECT_EQ(transport.ParallelRequestLimit(), 32u);
    EXPECT_EQ(transport.Settings().exchangeTimeLimit, 120s);
    EXPECT_EQ(transport.RetryLimit(), 2u);

    server().resetCounters();
    server().addFault({{"op", "query"}, {"delay_ms", 3000}});
    auto sw = client(&transport);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 48; ++i) {
        threads.emplace_back([&] {
            if (!sw.GetAlerts()) ++failures;
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    auto counters = server().counters();
    EXPECT_EQ(counters["requests"], 48) << counters.dump();
    EXPECT_EQ(counters["peak_in_flight"], 32) << counters.dump();
    EXPECT_EQ(counters["connections_opened"], 32) << counters.dump();
}

}  // namespace
}  // namespace orvella::settings
