// The HTTPS settings as the environment and the certificate option give them: the defaults, the
// values refused before any request, and the defaults seen from the transport's side.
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

#include "swis_fixture.h"

namespace orvella::solarwinds {
namespace {

using namespace std::chrono_literals;

// Every variable the loader reads, unset for the life of the object.
struct CleanEnvironment {
    ScopedEnvironment file{"ORVELLA_SW_CA_CERT", std::nullopt};
    ScopedEnvironment timeout{"ORVELLA_SW_TIMEOUT", std::nullopt};
    ScopedEnvironment parallel{"ORVELLA_SW_PARALLEL", std::nullopt};
    ScopedEnvironment retries{"ORVELLA_SW_RETRIES", std::nullopt};
};

TEST(LoadHttpsSettings, DefaultsWhenNothingIsSetOrAVariableIsEmpty) {
    CleanEnvironment clean;
    for (bool empty : {false, true}) {
        SCOPED_TRACE(empty);
        std::optional<std::string> value;
        if (empty) value = "";
        ScopedEnvironment timeout("ORVELLA_SW_TIMEOUT", value);
        ScopedEnvironment parallel("ORVELLA_SW_PARALLEL", value);
        ScopedEnvironment retries("ORVELLA_SW_RETRIES", value);
        ScopedEnvironment file("ORVELLA_SW_CA_CERT", value);
        auto settings = LoadHttpsSettings();
        ASSERT_TRUE(settings) << settings.error().text;
        EXPECT_EQ(settings->exchangeTimeLimit, 120s);
        EXPECT_EQ(settings->parallelRequestLimit, 32u);
        EXPECT_EQ(settings->retryLimit, 2u);
        EXPECT_EQ(settings->trustedCertificateFile, "");
    }
}

TEST(LoadHttpsSettings, WholeNumbersInRangeAreTaken) {
    CleanEnvironment clean;
    {
        ScopedEnvironment timeout("ORVELLA_SW_TIMEOUT", "0");
        ScopedEnvironment parallel("ORVELLA_SW_PARALLEL", "0");
        ScopedEnvironment retries("ORVELLA_SW_RETRIES", "0");
        auto settings = LoadHttpsSettings();
        ASSERT_TRUE(settings) << settings.error().text;
        EXPECT_EQ(settings->exchangeTimeLimit, 0s);
        EXPECT_EQ(settings->parallelRequestLimit, 0u);
        EXPECT_EQ(settings->retryLimit, 0u);
    }
    ScopedEnvironment timeout("ORVELLA_SW_TIMEOUT", "86400");
    ScopedEnvironment parallel("ORVELLA_SW_PARALLEL", "1024");
    ScopedEnvironment retries("ORVELLA_SW_RETRIES", "10");
    auto settings = LoadHttpsSettings();
    ASSERT_TRUE(settings) << settings.error().text;
    EXPECT_EQ(settings->exchangeTimeLimit, 86400s);
    EXPECT_EQ(settings->parallelRequestLimit, 1024u);
    EXPECT_EQ(settings->retryLimit, 10u);
}

struct BadNumber {
    const char* variable;
    const char* value;
};

TEST(LoadHttpsSettings, ANumberOutOfPlaceIsRefusedNamingTheVariable) {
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
        auto settings = LoadHttpsSettings();
        ASSERT_FALSE(settings);
        EXPECT_EQ(settings.error().text, std::string(bad.variable) + " must be " +
                                             rule.at(bad.variable) + ", not \"" + bad.value + "\"");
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
        auto byOption = LoadHttpsSettings(c.path);
        ASSERT_FALSE(byOption);
        EXPECT_EQ(byOption.error().text,
                  "The certificate file \"" + c.path + "\" given by --sw_ca_cert " + c.what);
        ScopedEnvironment variable("ORVELLA_SW_CA_CERT", c.path);
        auto byVariable = LoadHttpsSettings();
        ASSERT_FALSE(byVariable);
        EXPECT_EQ(byVariable.error().text,
                  "The certificate file \"" + c.path + "\" given by ORVELLA_SW_CA_CERT " + c.what);
    }
}

TEST_F(CertificateFileTest, AUsableFileIsTrustedAndTheOptionWinsOverTheVariable) {
    std::string withText =
        file("with-text.pem", "Exported from the server\n" + serverCertificate());
    ScopedEnvironment variable("ORVELLA_SW_CA_CERT", (folder_ / "missing.pem").string());
    auto settings = LoadHttpsSettings(withText);
    ASSERT_TRUE(settings) << settings.error().text;
    EXPECT_EQ(settings->trustedCertificateFile, withText);
    HttpsTransport trusting(*settings);
    EXPECT_TRUE(client(&trusting).GetAlerts());

    ScopedEnvironment usable("ORVELLA_SW_CA_CERT", server().caCertFile());
    settings = LoadHttpsSettings();
    ASSERT_TRUE(settings) << settings.error().text;
    EXPECT_EQ(settings->trustedCertificateFile, server().caCertFile());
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
    auto settings = LoadHttpsSettings();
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
}  // namespace orvella::solarwinds
