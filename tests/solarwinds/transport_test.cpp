// The HTTPS transport: whom it trusts, which proxy it takes, how long it waits, and many threads
// sharing it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "connect_proxy.h"
#include "settings/connection_settings.h"
#include "swis_fixture.h"

namespace orvella::solarwinds {
namespace {

using namespace std::chrono_literals;

// Drives real clients against local servers, proxies and bare sockets, and judges the transport by
// the answer, the error and what the other side counted. The trust tests vary the certificate
// file, the limit tests use sockets that stall at a chosen stage, and the proxy tests set
// environment variables for a scope and read the proxy's log. The last test loads one transport
// from many threads. Failed fetches share this text whatever went wrong, so a test that must tell
// causes apart also needs the error's cause or the time taken.
constexpr const char* kFetchUnreachable = "Cannot reach SolarWinds server (during alert fetch)";

class TrustTest : public SwisServerTest {};

// The first call shows that the server is up and answering, so the failures after it come from the
// certificate settings, the one thing that changes between the transports.
TEST_F(TrustTest, SelfMadeCertificateVerifiesOnlyAgainstTheTrustedFile) {
    ASSERT_TRUE(client().GetAlerts());  // the server's own certificate, trusted via the file

    HttpsTransport systemStore(HttpsSettings{});  // the system store does not know it
    auto untrusted = client(&systemStore).GetAlerts();
    ASSERT_FALSE(untrusted);
    EXPECT_EQ(untrusted.error().text, kFetchUnreachable);

    testing::SwisServerProcess other(ServerOptions(0));  // a different self-made certificate
    // Only the certificate file comes from the other server; the request still goes to the suite's
    // own, whose certificate that file does not vouch for.
    HttpsTransport otherFile({.trustedCertificateFile = other.caCertFile()});
    auto wrongFile = client(&otherFile).GetAlerts();
    ASSERT_FALSE(wrongFile);
    EXPECT_EQ(wrongFile.error().text, kFetchUnreachable);

    // The constructor has to accept a path that does not exist, since the failure is expected from
    // the request.
    HttpsTransport noFile({.trustedCertificateFile = "/nonexistent/ca.pem"});
    auto missingFile = client(&noFile).GetAlerts();
    ASSERT_FALSE(missingFile);
    EXPECT_EQ(missingFile.error().text, kFetchUnreachable);
}

TEST(TrustWithHostNames, CertificateWithSubjectAltNameNeedsTheFileToo) {
    testing::SwisServerProcess server(ServerOptions(0, false, true));
    HttpsTransport trusting({.trustedCertificateFile = server.caCertFile()});
    SolarWindsServer account{.URL = server.baseUrl(),
                             .Username = server.adminUser(),
                             .Password = server.adminPassword()};
    EXPECT_TRUE(SolarWindsClient(account, trusting).GetAlerts());
    // The same port under another name: the certificate has to hold for localhost as well as for
    // the base URL. A new client is built from the changed account.
    account.URL = "https://localhost:" + std::to_string(server.port());
    EXPECT_TRUE(SolarWindsClient(account, trusting).GetAlerts());
    HttpsTransport systemStore(HttpsSettings{});
    auto untrusted = SolarWindsClient(account, systemStore).GetAlerts();
    ASSERT_FALSE(untrusted);
    EXPECT_EQ(untrusted.error().text, kFetchUnreachable);
}

// A listener that accepts connections and never says a word.
class SilentListener {
  public:
    // Port 0 in the zeroed address lets the kernel pick a free port, which getsockname reads back.
    // Nothing calls accept, yet the kernel completes the TCP connection from the backlog, so a
    // client gets as far as its TLS hello and then waits.
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(fd_, 8);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener() { ::close(fd_); }
    int port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

TEST(TimeLimits, TlsHandshakeThatNeverEndsIsCutShortWithoutAnExchangeLimit) {
    HttpsSettings noExchangeLimit;
    // Zero switches the exchange limit off, which leaves the handshake's own 10 s to end the wait.
    noExchangeLimit.exchangeTimeLimit = 0s;
    HttpsTransport unlimited(noExchangeLimit);
    SilentListener silent;
    SolarWindsClient sw({.URL = "https://127.0.0.1:" + std::to_string(silent.port())}, unlimited);
    auto started = std::chrono::steady_clock::now();
    auto alerts = sw.GetAlerts();
    auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(alerts);
    EXPECT_EQ(alerts.error().text, kFetchUnreachable);
    EXPECT_LT(took, 25s);  // the 30 s connect limit did not end it
}

// A listener whose accept queue is full: with a backlog of 0 the kernel holds one connection that
// nobody accepts, and drops the handshake of every further one, so a client's connection attempt
// gets no answer at all.
class FullListener {
  public:
    // The steps depend on their order: the port is known only after getsockname, and the filling
    // connection needs both that port and a listening socket. It stays open, never accepted, for
    // the life of the object.
    FullListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(fd_, 0);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        queued_ = ::socket(AF_INET, SOCK_STREAM, 0);
        connected_ = ::connect(queued_, reinterpret_cast<sockaddr*>(&address), length) == 0;
    }
    ~FullListener() {
        ::close(queued_);
        ::close(fd_);
    }
    int port() const { return port_; }
    // Tells whether the filling connection was made. Without it the queue would still have room,
    // and a client would connect and meet the handshake limit instead of the connect limit.
    bool full() const { return connected_; }

  private:
    int fd_ = -1;
    int queued_ = -1;
    int port_ = 0;
    bool connected_ = false;
};

// Takes the full 30 s: the one test of the limit on opening a connection.
TEST(TimeLimits, ConnectionThatIsNeverAnsweredEndsAfterThirtySecondsWithoutAnExchangeLimit) {
    ScopedEnvironment limit("ORVELLA_SW_TIMEOUT", "0");
    HttpsSettings settings = settings::LoadConnectionSettings().value();
    ASSERT_EQ(settings.exchangeTimeLimit, 0s);
    // A timed-out request is otherwise sent again, and a second attempt of 30 s would break the 60
    // s bound below.
    settings.retryLimit = 0;
    HttpsTransport unlimited(settings);
    FullListener full;
    ASSERT_TRUE(full.full());
    SolarWindsClient sw({.URL = "https://127.0.0.1:" + std::to_string(full.port())}, unlimited);
    auto started = std::chrono::steady_clock::now();
    auto alerts = sw.GetAlerts();
    auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(alerts);
    EXPECT_EQ(alerts.error().text, kFetchUnreachable);
    EXPECT_EQ(alerts.error().cause, Cause::TimedOut);
    EXPECT_EQ(alerts.error().timeLimitSeconds, 30);
    // The lower bound leaves a second for timer rounding while still ruling out an early refusal.
    EXPECT_GE(took, 29s);
    EXPECT_LT(took, 60s);
}

// Each test starts with the six proxy variables removed, so the settings of the machine it runs on
// cannot change the result. Tests then set the ones they need in inner scopes.
class ProxyTest : public SwisServerTest {
  protected:
    // The server by a name that is not a loopback name ("vm" resolves to 127.0.0.1 here).
    SolarWindsClient byName() {
        SolarWindsServer account = admin();
        account.URL = "https://vm:" + std::to_string(server().port());
        return client(account);
    }
    // The request line a proxy logs for a tunnel. It names just host and port, because the request
    // itself travels encrypted inside.
    std::string connectLine() {
        return "CONNECT vm:" + std::to_string(server().port()) + " HTTP/1.1";
    }

    testing::ConnectProxy proxy_;
    // As members these outlive the variables a test sets in its body, so those are undone first
    // and the machine's values come back last.
    ScopedEnvironment httpsUpper_{"HTTPS_PROXY", std::nullopt};
    ScopedEnvironment httpsLower_{"https_proxy", std::nullopt};
    ScopedEnvironment httpUpper_{"HTTP_PROXY", std::nullopt};
    ScopedEnvironment httpLower_{"http_proxy", std::nullopt};
    ScopedEnvironment noUpper_{"NO_PROXY", std::nullopt};
    ScopedEnvironment noLower_{"no_proxy", std::nullopt};
};

TEST_F(ProxyTest, HttpsRequestsTunnelThroughHttpsProxyUpperCaseFirst) {
    testing::ConnectProxy lowerProxy;
    {
        ScopedEnvironment lower("https_proxy", lowerProxy.url());
        ASSERT_TRUE(byName().GetAlerts());
        // The lower-case variable is still set here, so taking proxy_ shows that the upper-case
        // one wins.
        ScopedEnvironment upper("HTTPS_PROXY", proxy_.url());
        ASSERT_TRUE(byName().GetAlerts());
        ASSERT_TRUE(byName().GetAlerts());  // the tunnel is kept and reused
    }
    // Three requests arrived through two tunnels: one through lowerProxy, two through the single
    // one of proxy_.
    EXPECT_EQ(server().requests().size(), 3u);
    EXPECT_EQ(lowerProxy.requestLines(), std::vector<std::string>{connectLine()});
    EXPECT_EQ(proxy_.requestLines(), std::vector<std::string>{connectLine()});
}

TEST_F(ProxyTest, LoopbackNoProxyAndTheOtherSchemesVariableGoDirect) {
    ScopedEnvironment http("HTTP_PROXY", proxy_.url());
    ASSERT_TRUE(byName().GetAlerts());  // https does not take HTTP_PROXY
    {
        ScopedEnvironment https("HTTPS_PROXY", proxy_.url());
        ASSERT_TRUE(client().GetAlerts());  // 127.0.0.1
        SolarWindsServer local = admin();
        local.URL = "https://localhost:" + std::to_string(server().port());
        ASSERT_TRUE(client(local).GetAlerts());
        for (const char* name : {"NO_PROXY", "no_proxy"}) {
            // The entry is in upper case and follows a blank, and still has to match the host vm.
            ScopedEnvironment bypass(name, "example.org, VM");
            ASSERT_TRUE(byName().GetAlerts()) << name;
        }
    }
    // The fetches alone prove little, since they would also succeed through the tunnel; the empty
    // log shows they went direct.
    EXPECT_TRUE(proxy_.requestLines().empty());
}

TEST_F(ProxyTest, ProxyThatCannotBeReachedMeansCannotReach) {
    // Nothing is expected to listen on port 1. The server itself is up, so falling back to a
    // direct connection would make the fetch succeed and the test fail.
    ScopedEnvironment https("HTTPS_PROXY", "http://127.0.0.1:1");
    auto alerts = byName().GetAlerts();
    ASSERT_FALSE(alerts);
    EXPECT_EQ(alerts.error().text, kFetchUnreachable);
}

TEST(PlainHttpProxy, HttpRequestsTakeUpperCaseHttpProxy) {
    testing::SwisServerProcess server(ServerOptions(1, true));
    testing::ConnectProxy proxy;
    ScopedEnvironment lower("http_proxy", std::nullopt);
    ScopedEnvironment noProxy("NO_PROXY", std::nullopt);
    ScopedEnvironment upper("HTTP_PROXY", proxy.url());
    HttpsTransport transport({});
    SolarWindsClient sw({.URL = "http://vm:" + std::to_string(server.port())}, transport);
    auto alerts = sw.GetAlerts();
    ASSERT_TRUE(alerts);
    ASSERT_EQ(alerts->Results.size(), 1u);
    EXPECT_EQ(alerts->Results[0].AlertID, 4242);  // answered by the proxy
    ASSERT_EQ(proxy.requestLines().size(), 1u);
    // Plain HTTP uses no tunnel: the request line carries the full URL, from which the proxy
    // learns the destination.
    EXPECT_EQ(proxy.requestLines()[0],
              "GET http://vm:" + std::to_string(server.port()) +
                  "/SolarWinds/InformationService/v3/Json/Query?query=SELECT%20AlertID%20FROM%20"
                  "Orion.AlertConfigurations HTTP/1.1");
}

class ConcurrencyTest : public SwisServerTest {};

// With 48 threads and a bound of 8, at least 40 threads have no request of their own under way at
// any moment. The server's counters show whether the bound held.
TEST_F(ConcurrencyTest, ManyThreadsShareTheTransportWithinItsBound) {
    constexpr int kThreads = 48;
    constexpr int kEach = 10;
    HttpsSettings bounded = trusting();
    bounded.parallelRequestLimit = 8;
    HttpsTransport transport(bounded);
    // Counting starts here, so the CreateAction below is the single extra request in the total.
    server().resetCounters();
    auto sw = client(&transport);
    auto id = sw.CreateAction("Send to Orvella - Trigger");
    ASSERT_TRUE(id);
    // The delay keeps creations open long enough to overlap; with instant answers the peak could
    // stay low even without a bound.
    server().addFault({{"op", "create:Orion.ActionsAssignments"}, {"delay_ms", 5}});
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // The number is different for every call, from 0 to 479: thread 2 at step 3 uses
                // 23. No two threads therefore ask for the same assignment.
                if (!sw.CreateActionAssignment(*id, t * kEach + i, t % 2 == 0)) ++failures;
                auto alerts = sw.GetAlerts();
                if (!alerts || alerts->Results.size() != kAlerts) ++failures;
            }
        });
    }
    // The threads use sw, id and failures by reference, so they have to end before the results are
    // read and those objects go away.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(server().state()["assignments"].size(), std::size_t{kThreads * kEach});
    auto counters = server().counters();
    // 1 + 2 * 48 * 10 = 961. An exact match also shows that no request was sent twice.
    EXPECT_EQ(counters["requests"], 1 + 2 * kThreads * kEach);
    EXPECT_LE(counters["peak_in_flight"].get<int>(), 8) << counters.dump();
    // 961 requests over at most 8 connections means that connections are handed on between
    // threads, not opened per request.
    EXPECT_LE(counters["connections_opened"].get<int>(), 8) << counters.dump();
}

}  // namespace
}  // namespace orvella::solarwinds
