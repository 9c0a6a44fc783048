// Sending a request again: which failures are retried and how often, and that a creation is never
// sent a second time without the client knowing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include "swis_fixture.h"

namespace orvella::solarwinds {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Counts the exchanges the client asks for, which the server's request log cannot show when no
// request reaches it (a refused connection, an untrusted certificate).
class CountingTransport final : public Transport {
  public:
    explicit CountingTransport(Transport& inner) : inner_(inner) {}
    transport::Answer Exchange(const transport::Request& request) override {
        ++exchanges;
        return inner_.Exchange(request);
    }
    std::size_t ParallelRequestLimit() const override { return inner_.ParallelRequestLimit(); }
    std::size_t RetryLimit() const override { return inner_.RetryLimit(); }

    std::atomic<int> exchanges{0};

  private:
    Transport& inner_;
};

class RetryTest : public SwisServerTest {
  protected:
    static HttpsSettings retrying(std::size_t retries) {
        HttpsSettings settings = trusting();
        settings.retryLimit = retries;
        return settings;
    }
    // The requests in the server's log whose target holds `part`.
    static int logged(const std::string& method, const std::string& part) {
        int count = 0;
        for (const auto& request : server().requests()) {
            if (request["method"] == method &&
                request["target"].get<std::string>().find(part) != std::string::npos) {
                ++count;
            }
        }
        return count;
    }
};

struct TransientCase {
    const char* name;
    json fault;  // applies to the first `times` matching requests
    std::function<Status(const SolarWindsClient&)> run;
    const char* method;
    const char* target;   // part of the target of the operation's request
    std::size_t created;  // actions and assignments the server holds afterwards
};

TEST_F(RetryTest, TransientFailuresAreSentAgainUntilTheOperationSucceeds) {
    HttpsTransport https(retrying(2));
    HttpsSettings oneSecond = retrying(2);
    oneSecond.exchangeTimeLimit = 1s;
    HttpsTransport quick(oneSecond);
    auto alerts = [](const SolarWindsClient& c) -> Status {
        auto result = c.GetAlerts();
        if (!result) return std::unexpected(result.error());
        if (result->Results.size() != kAlerts) return Fail("wrong alerts");
        return {};
    };
    auto create = [](const SolarWindsClient& c) -> Status {
        auto id = c.CreateAction("Send to Orvella - Trigger");
        if (!id) return std::unexpected(id.error());
        return {};
    };
    auto assign = [](const SolarWindsClient& c) -> Status {
        auto id = c.CreateAction("Send to Orvella - Trigger");
        if (!id) return std::unexpected(id.error());
        return c.CreateActionAssignment(*id, 2, false);
    };
    const std::vector<TransientCase> cases{
        {"503 once",
         {{"op", "create:Orion.ActionsAssignments"}, {"status", 503}, {"times", 1}},
         assign,
         "POST",
         "Create/Orion.ActionsAssignments",
         2},
        {"500 twice", {{"op", "query"}, {"status", 500}, {"times", 2}}, alerts, "GET", "Query", 0},
        {"dropped",
         {{"op", "create:Orion.Actions"}, {"drop", true}, {"times", 1}},
         create,
         "POST",
         "Create/Orion.Actions",
         1},
        {"cut off", {{"op", "query"}, {"truncate", true}, {"times", 1}}, alerts, "GET", "Query", 0},
        {"past the time limit",
         {{"op", "query"}, {"delay_ms", 3000}, {"times", 1}},
         alerts,
         "GET",
         "Query",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server().reset(kAlerts);
        server().clearFaults();
        server().clearRequests();
        server().addFault(c.fault);
        bool slow = c.fault.contains("delay_ms");
        auto result = c.run(client(slow ? &quick : &https));
        EXPECT_TRUE(result) << result.error().text;
        EXPECT_EQ(logged(c.method, c.target), c.fault["times"].get<int>() + 1);
        // Each creation was carried out once: the failed attempts changed nothing on the server.
        json state = server().state();
        EXPECT_EQ(state["actions"].size() + state["assignments"].size(), c.created);
    }
}

TEST_F(RetryTest, RetriesStopAtTheLimitAndZeroSendsOnce) {
    auto id = client().CreateAction("Send to Orvella - Reset");
    ASSERT_TRUE(id);
    server().addFault({{"op", "create:Orion.ActionsAssignments"}, {"status", 503}});
    for (std::size_t retries : {0u, 1u, 2u}) {
        SCOPED_TRACE(retries);
        server().clearRequests();
        HttpsTransport https(retrying(retries));
        auto result = client(&https).CreateActionAssignment(*id, 2, true);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text,
                  "SolarWinds server returned an invalid response (during action assignment)");
        EXPECT_EQ(logged("POST", "Create/Orion.ActionsAssignments"), 1 + int(retries));
    }
}

TEST_F(RetryTest, RefusalsAndUntrustedCertificatesAreNotSentAgain) {
    HttpsTransport https(retrying(2));
    for (int status : {400, 401, 403, 404, 409}) {
        SCOPED_TRACE(status);
        server().clearFaults();
        server().clearRequests();
        server().addFault({{"op", "create"}, {"status", status}});
        ASSERT_FALSE(client(&https).CreateActionProperty(1, "ContentType", "application/json"));
        EXPECT_EQ(logged("POST", "Create/Orion.ActionsProperties"), 1);
    }
    server().clearFaults();

    HttpsSettings systemStore = retrying(2);
    systemStore.trustedCertificateFile.clear();
    HttpsTransport untrusting(systemStore);
    CountingTransport counted(untrusting);
    auto untrusted = client(&counted).GetAlerts();
    ASSERT_FALSE(untrusted);
    EXPECT_EQ(untrusted.error().cause, Cause::UntrustedCertificate);
    EXPECT_EQ(counted.exchanges.load(), 1);

    testing::SwisServerProcess stopped(ServerOptions(0));
    SolarWindsServer closed = admin();
    closed.URL = stopped.baseUrl();
    stopped.stop();
    CountingTransport countedClosed(https);
    ASSERT_FALSE(client(closed, &countedClosed).GetAlerts());
    EXPECT_EQ(countedClosed.exchanges.load(), 1);
}

// A reused connection that dies after the server carried out a creation, before its answer: the
// HTTP library would send the request again on a fresh connection on its own and report one
// success for two creations. The transport refuses that second send, so the client either fails
// (retries off) or sends again itself, knowing and logging it.
TEST_F(RetryTest, ACreationIsNeverSentTwiceUnseen) {
    const json dies = {
        {"op", "create:Orion.ActionsAssignments"}, {"drop_after_processing", true}, {"times", 1}};
    {
        HttpsTransport once(retrying(0));
        auto sw = client(&once);
        auto id = sw.CreateAction("Send to Orvella - Trigger");  // opens the connection
        ASSERT_TRUE(id);
        server().addFault(dies);
        auto result = sw.CreateActionAssignment(*id, 2, false);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text, "Cannot reach SolarWinds server (during action assignment)");
        EXPECT_EQ(logged("POST", "Create/Orion.ActionsAssignments"), 1);
        EXPECT_EQ(server().state()["assignments"].size(), 1u);  // carried out all the same
    }
    server().reset(kAlerts);
    server().clearFaults();
    server().clearRequests();
    {
        HttpsTransport twice(retrying(2));
        auto sw = client(&twice);
        auto id = sw.CreateAction("Send to Orvella - Trigger");
        ASSERT_TRUE(id);
        server().addFault(dies);
        ::testing::internal::CaptureStdout();
        auto result = sw.CreateActionAssignment(*id, 2, false);
        std::string log = ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(result) << result.error().text;
        EXPECT_EQ(logged("POST", "Create/Orion.ActionsAssignments"), 2);
        // Both were carried out: the duplicate the install's reconcile pass is there to remove.
        EXPECT_EQ(server().state()["assignments"].size(), 2u);
        // The log line of the retry, with the failure in the transport's words: libcurl found
        // the reused connection dead and was refused a send on a fresh one; WinHTTP under wine
        // reports the answer that never came.
        auto retried = log.find("; sending it again in ");
        ASSERT_NE(retried, std::string::npos) << log;
        auto lineStart = log.rfind('\n', retried);
        lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
        std::string line = log.substr(lineStart, log.find('\n', retried) - lineStart);
        EXPECT_NE(line.find("SWIS POST request (during action assignment) failed: "),
                  std::string::npos)
            << line;
#ifndef _WIN32
        EXPECT_NE(line.find("failed: the connection died before an answer came; not sent again "
                            "on a fresh one; sending it again in "),
                  std::string::npos)
            << line;
#endif
        EXPECT_NE(log.find("(retry 1 of 2)"), std::string::npos) << log;
    }
}

}  // namespace
}  // namespace orvella::solarwinds
