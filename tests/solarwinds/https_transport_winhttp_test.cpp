// The WinHTTP transport of the Windows build, run under wine against the stand-in SWIS server
// running natively on 127.0.0.1 (wine shares the host's network).
// tests/solarwinds/wine-transport.sh starts the servers and a proxy and passes where they are in
// the environment:
//   ORVELLA_TEST_SWIS_PORT     the stand-in over HTTPS, its certificate in ORVELLA_TEST_SWIS_CERT
//                              (fingerprint ORVELLA_TEST_SWIS_SHA256)
//   ORVELLA_TEST_PLAIN_PORT    a second stand-in speaking plain HTTP
//   ORVELLA_TEST_OTHER_CERT    a certificate file that does not hold the stand-in's
//   ORVELLA_TEST_PROXY_PORT    an HTTP proxy on 127.0.0.1, logging to ORVELLA_TEST_PROXY_LOG
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "solarwinds/https_transport.h"

namespace orvella::solarwinds {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using transport::Request;

constexpr const char* kAdmin = "Basic YWRtaW46YWRtaW4tc2VjcmV0";  // admin:admin-secret
constexpr const char* kService = "/SolarWinds/InformationService/v3/Json/";
constexpr const char* kAlertQuery =
    "Query?query=SELECT%20AlertID%20FROM%20Orion.AlertConfigurations";

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        throw std::runtime_error(std::string(name) + " is not set: run wine-transport.sh");
    }
    return value;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void setVariable(const char* name, const std::string& value) {
    _putenv_s(name, value.c_str());  // an empty value removes it
}

// Sets an environment variable for one scope, removing it again afterwards.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        setVariable(name, value);
    }
    ~ScopedVariable() { setVariable(name_, ""); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    const char* name_;
};

class WinHttpTransportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name :
             {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy", "NO_PROXY", "no_proxy"}) {
            setVariable(name, "");
        }
        control("DELETE", "faults");
        control("DELETE", "requests");
        control("DELETE", "counters");
        control("POST", "reset", json{{"alerts", 3}});
    }

    static std::string base(const char* host = "127.0.0.1") {
        return "https://" + std::string(host) + ":" + variable("ORVELLA_TEST_SWIS_PORT");
    }
    static std::string url(const std::string& path, const char* host = "127.0.0.1") {
        return base(host) + kService + path;
    }
    static HttpsSettings trusting() {
        return {.trustedCertificateFile = variable("ORVELLA_TEST_SWIS_CERT")};
    }

    // The stand-in's control interface, through a transport that trusts its certificate.
    json control(std::string_view method, const std::string& what,
                 std::optional<json> body = std::nullopt) {
        Request request{method, base() + "/_control/" + what, {}, std::nullopt};
        if (body) request.body = body->dump();
        auto answer = controlTransport_.Exchange(request);
        if (!answer || answer->status != 200) {
            throw std::runtime_error(
                "control " + what +
                " failed: " + (answer ? std::to_string(answer->status) : answer.error().detail));
        }
        return answer->body.empty() ? json() : json::parse(answer->body);
    }
    json swisRequests() { return control("GET", "requests"); }

    HttpsTransport controlTransport_{trusting()};
};

TEST_F(WinHttpTransportTest, QueryAnsweredOverOneKeptConnection) {
    HttpsTransport transport(trusting());
    for (int i = 0; i < 3; ++i) {
        auto answer = transport.Exchange({"GET", url(kAlertQuery), kAdmin, std::nullopt});
        ASSERT_TRUE(answer) << answer.error().detail;
        EXPECT_EQ(answer->status, 200);
        EXPECT_EQ(json::parse(answer->body)["results"].size(), 3u);
    }
    auto requests = swisRequests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0]["target"], std::string(kService) + kAlertQuery);  // sent as given
    EXPECT_EQ(requests[0]["headers"]["authorization"], kAdmin);
    EXPECT_EQ(requests[0]["headers"]["content-type"], "application/json");
    EXPECT_EQ(control("GET", "counters")["connections_opened"], 1);
}

TEST_F(WinHttpTransportTest, AnswersOtherThanSuccessComeBackAsAnswers) {
    HttpsTransport transport(trusting());
    auto refused = transport.Exchange({"GET", url(kAlertQuery), "Basic d3Jvbmc6d3Jvbmc=", {}});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
    control("POST", "faults", json{{"op", "query"}, {"status", 302}, {"times", 1}});
    auto moved = transport.Exchange({"GET", url(kAlertQuery), kAdmin, {}});
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->status, 302);  // never followed
}

// The certificate is checked after the handshake and before the request goes out: a refused one
// leaves the server without a single request (and so without the Authorization header). Through
// "localhost" the connection is a new one, refused by WinHTTP's own check of the system store in
// the handshake; through 127.0.0.1 it is the connection the control requests keep alive, which
// was accepted for them and must be checked again.
TEST_F(WinHttpTransportTest, UntrustedCertificateRefusedBeforeAnythingIsSent) {
    struct Case {
        const char* name;
        HttpsSettings settings;
        const char* host = "127.0.0.1";
    };
    std::string otherPem = readFile(variable("ORVELLA_TEST_OTHER_CERT"));
    ASSERT_FALSE(otherPem.empty());
    for (const Case& trust : {
             Case{"the system store, new connection", HttpsSettings{}, "localhost"},
             Case{"the system store, kept connection", HttpsSettings{}},
             Case{"another certificate file",
                  HttpsSettings{.trustedCertificateFile = variable("ORVELLA_TEST_OTHER_CERT")}},
             Case{"another PEM certificate", HttpsSettings{.trustedCertificatePem = otherPem}},
             Case{"a file that is gone", HttpsSettings{.trustedCertificateFile = "Z:\\no\\ca.pem"}},
         }) {
        SCOPED_TRACE(trust.name);
        HttpsTransport transport(trust.settings);
        for (const Request& request :
             {Request{"GET", url(kAlertQuery, trust.host), kAdmin, std::nullopt},
              Request{"POST", url("Create/Orion.Actions", trust.host), kAdmin,
                      R"({"Title":"x"})"}}) {
            auto answer = transport.Exchange(request);
            ASSERT_FALSE(answer);
            EXPECT_EQ(answer.error().kind, transport::Failure::Kind::NoResponse);
            EXPECT_EQ(answer.error().cause, Cause::UntrustedCertificate) << answer.error().detail;
            EXPECT_FALSE(answer.error().transient);
            ASSERT_TRUE(answer.error().certificate);
            EXPECT_EQ(answer.error().certificate->sha256, variable("ORVELLA_TEST_SWIS_SHA256"));
            EXPECT_EQ(answer.error().certificate->subject, "CN=SolarWinds-Orion");
            EXPECT_EQ(answer.error().certificate->pem,
                      readFile(variable("ORVELLA_TEST_SWIS_CERT")));
        }
    }
    EXPECT_EQ(swisRequests(), json::array());
    EXPECT_EQ(control("GET", "state")["actions"], json::array());
}

TEST_F(WinHttpTransportTest, ThePresentedCertificateAsOnePemIsTrusted) {
    HttpsTransport transport(
        {.trustedCertificatePem = readFile(variable("ORVELLA_TEST_SWIS_CERT"))});
    auto answer = transport.Exchange({"GET", url(kAlertQuery), kAdmin, std::nullopt});
    ASSERT_TRUE(answer) << answer.error().detail;
    EXPECT_EQ(answer->status, 200);
}

TEST_F(WinHttpTransportTest, ProxyFromTheEnvironmentLoopbackDirect) {
    std::string proxy = "http://127.0.0.1:" + variable("ORVELLA_TEST_PROXY_PORT");
    std::string nowhere = "http://127.0.0.1:1";
    HttpsTransport transport(trusting());
    auto alerts = [&](const char* host) {
        return transport.Exchange({"GET", url(kAlertQuery, host), kAdmin, std::nullopt});
    };
    {
        ScopedVariable https("HTTPS_PROXY", proxy);
        auto tunnelled = alerts("vm");  // "vm" names 127.0.0.1 here, but is no loopback name
        ASSERT_TRUE(tunnelled) << tunnelled.error().detail;
        EXPECT_EQ(tunnelled->status, 200) << swisRequests().dump();
        auto noTunnel = transport.Exchange({"GET", "https://vm:1/", kAdmin, std::nullopt});
        // Not down the tunnel to the other port: the proxy cannot reach this one and says so.
        ASSERT_FALSE(noTunnel) << noTunnel->status << " " << noTunnel->body;
        EXPECT_EQ(noTunnel.error().cause, Cause::ProxyRefused) << noTunnel.error().detail;
    }
    std::string connect = "CONNECT vm:" + variable("ORVELLA_TEST_SWIS_PORT");
    EXPECT_NE(readFile(variable("ORVELLA_TEST_PROXY_LOG")).find(connect), std::string::npos);
    {
        ScopedVariable https("HTTPS_PROXY", nowhere);
        auto direct = alerts("127.0.0.1");
        ASSERT_TRUE(direct) << direct.error().detail;
        auto refused = alerts("vm");
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().cause, Cause::ProxyRefused) << refused.error().detail;
        ScopedVariable bypass("NO_PROXY", "example.org, VM");
        EXPECT_TRUE(alerts("vm"));
    }
    {
        ScopedVariable http("HTTP_PROXY", nowhere);  // not for https
        EXPECT_TRUE(alerts("vm"));
    }
    EXPECT_EQ(swisRequests().size(), 4u);
}

TEST_F(WinHttpTransportTest, ExchangeTimeLimitEndsASlowAnswer) {
    control("POST", "faults", json{{"op", "query"}, {"delay_ms", 4000}, {"times", 1}});
    HttpsSettings settings = trusting();
    settings.exchangeTimeLimit = 1s;
    HttpsTransport transport(settings);
    auto started = std::chrono::steady_clock::now();
    auto answer = transport.Exchange({"GET", url(kAlertQuery), kAdmin, std::nullopt});
    auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().cause, Cause::TimedOut) << answer.error().detail;
    EXPECT_EQ(answer.error().timeLimitSeconds, 1);
    EXPECT_TRUE(answer.error().transient);
    EXPECT_LT(took, 3s);
}

// The server carries out the creation and the connection dies before its answer: the transport
// reports a transient failure and never writes the creation a second time on its own.
TEST_F(WinHttpTransportTest, CreationWhoseAnswerIsLostIsNotSentAgain) {
    HttpsTransport transport(trusting());
    ASSERT_TRUE(transport.Exchange({"GET", url(kAlertQuery), kAdmin, std::nullopt}));  // kept alive
    control("POST", "faults",
            json{{"op", "create"}, {"drop_after_processing", true}, {"times", 1}});
    Request create{"POST", url("Create/Orion.Actions"), kAdmin,
                   R"({"Title":"Send to Orvella - Trigger","ActionTypeID":"SendHttpRequest"})"};
    auto lost = transport.Exchange(create);
    ASSERT_FALSE(lost);
    EXPECT_TRUE(lost.error().transient) << lost.error().detail;
    EXPECT_EQ(control("GET", "state")["actions"].size(), 1u);
    int creations = 0;
    for (const auto& request : swisRequests()) creations += request["method"] == "POST";
    EXPECT_EQ(creations, 1);

    auto again = transport.Exchange(create);  // what the client's retry does, knowingly
    ASSERT_TRUE(again) << again.error().detail;
    EXPECT_EQ(again->status, 200);
    EXPECT_EQ(control("GET", "state")["actions"].size(), 2u);
}

TEST_F(WinHttpTransportTest, AnswersLostOnTheWayAreTransient) {
    HttpsTransport transport(trusting());
    for (const char* fault : {"drop", "truncate"}) {
        SCOPED_TRACE(fault);
        control("POST", "faults", json{{"op", "query"}, {fault, true}, {"times", 1}});
        auto lost = transport.Exchange({"GET", url(kAlertQuery), kAdmin, std::nullopt});
        ASSERT_FALSE(lost);
        EXPECT_EQ(lost.error().kind, transport::Failure::Kind::NoResponse);
        EXPECT_TRUE(lost.error().transient) << lost.error().detail;
        EXPECT_TRUE(transport.Exchange({"GET", url(kAlertQuery), kAdmin, std::nullopt}));
        control("DELETE", "faults");
    }
}

TEST_F(WinHttpTransportTest, RequestsInFlightStayWithinTheBound) {
    control("POST", "faults", json{{"op", "query"}, {"delay_ms", 200}});
    HttpsSettings settings = trusting();
    settings.parallelRequestLimit = 2;
    HttpsTransport transport(settings);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2; ++i) {
                auto answer = transport.Exchange({"GET", url(kAlertQuery), kAdmin, std::nullopt});
                if (!answer || answer->status != 200) ++failures;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    auto counters = control("GET", "counters");
    EXPECT_EQ(counters["requests"], 16);
    // The server counts a request until its handler has returned, a moment after the answer went
    // out, so the next one may overlap it by that moment: one over the bound, against eight
    // without one.
    EXPECT_LE(counters["peak_in_flight"].get<int>(), 3) << counters.dump();
    EXPECT_LE(counters["connections_opened"].get<int>(), 2) << counters.dump();
}

TEST_F(WinHttpTransportTest, FailuresAreClassified) {
    std::string plainPort = variable("ORVELLA_TEST_PLAIN_PORT");
    std::string tlsPort = variable("ORVELLA_TEST_SWIS_PORT");
    struct Case {
        std::string url;
        Cause cause;
        transport::Failure::Kind kind = transport::Failure::Kind::NoResponse;
    };
    HttpsTransport transport(trusting());
    for (const Case& expected : {
             Case{"https://127.0.0.1:" + plainPort + "/", Cause::HttpsToPlainHttpPort},
             Case{"http://127.0.0.1:" + tlsPort + "/", Cause::PlainHttpToHttpsPort},
             Case{"https://127.0.0.1:1/", Cause::ConnectionRefused},
             Case{"https://no-such-host.invalid/", Cause::HostNotFound},
             Case{"ftp://127.0.0.1/", Cause::None},
             Case{"https://127.0.0.1:99999999/", Cause::None,
                  transport::Failure::Kind::UnparsableUrl},
             // Host names no server can have are refused before any lookup, and only those.
             Case{"https://bad host:1/", Cause::None, transport::Failure::Kind::UnparsableUrl},
             Case{"https://h\n:1/", Cause::None, transport::Failure::Kind::UnparsableUrl},
             Case{"http://[::1", Cause::None, transport::Failure::Kind::UnparsableUrl},
             Case{"https://localhost:1/", Cause::ConnectionRefused},
         }) {
        SCOPED_TRACE(expected.url);
        auto answer = transport.Exchange({"GET", expected.url, kAdmin, std::nullopt});
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().kind, expected.kind);
        EXPECT_EQ(answer.error().cause, expected.cause) << answer.error().detail;
        EXPECT_FALSE(answer.error().transient);
    }
    EXPECT_EQ(swisRequests(), json::array());
}

}  // namespace
}  // namespace orvella::solarwinds
