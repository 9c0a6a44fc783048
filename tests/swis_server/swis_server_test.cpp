// The swis-server and orvella-endpoint programs driven over real loopback connections.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <latch>
#include <set>
#include <thread>

#include <httplib.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include "support/swis_server_process.h"

namespace orvella::testing {
namespace {

using nlohmann::json;

const std::string kJson = "/SolarWinds/InformationService/v3/Json/";

std::string basicAuth(const std::string& user, const std::string& password) {
    std::string plain = user + ":" + password;
    static const char* alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < plain.size(); i += 3) {
        unsigned n = static_cast<unsigned char>(plain[i]) << 16;
        if (i + 1 < plain.size()) n |= static_cast<unsigned char>(plain[i + 1]) << 8;
        if (i + 2 < plain.size()) n |= static_cast<unsigned char>(plain[i + 2]);
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += i + 1 < plain.size() ? alphabet[(n >> 6) & 63] : '=';
        out += i + 2 < plain.size() ? alphabet[n & 63] : '=';
    }
    return "Authorization: Basic " + out;
}

SwisServerOptions options(int alerts, bool http = false, bool san = false,
                          std::vector<std::string> extraArgs = {}) {
    SwisServerOptions result;
    result.alerts = alerts;
    result.http = http;
    result.san = san;
    result.extraArgs = std::move(extraArgs);
    return result;
}

class SwisServer : public ::testing::Test {
  protected:
    SwisServer() : server_(options(3)) {}

    HttpAnswer swis(const std::string& method, const std::string& rest,
                    const std::string& body = "", const std::string& user = "",
                    const std::string& password = "") {
        return HttpExchange(method, server_.baseUrl() + kJson + rest, body, server_.caCertFile(),
                            {"Content-Type: application/json",
                             basicAuth(user.empty() ? server_.adminUser() : user,
                                       user.empty() ? server_.adminPassword() : password)});
    }
    // Creates an action as the installer does and returns its URI.
    std::string createAction(const std::string& title) {
        HttpAnswer answer =
            swis("POST", "Create/Orion.Actions",
                 "{\n  \"ActionTypeID\": \"SendHttpRequest\",\n  \"Title\": \"" + title +
                     "\",\n  \"Description\": \"Send Alerts to TestAct\",\n  \"Enabled\": "
                     "true,\n  \"SortOrder\": 0\n  }");
        EXPECT_EQ(answer.status, 200) << answer.body;
        return json::parse(answer.body).get<std::string>();
    }

    SwisServerProcess server_;
};

TEST_F(SwisServer, QueryByGetDecodesPercentAndPlusAlike) {
    createAction("Send to Orvella - Trigger");
    for (const char* query :
         {"SELECT%20Uri%20FROM%20Orion.Actions%20WHERE%20Title%20=%20'Send%20to%20Orvella%20-%"
          "20Trigger'",
          "SELECT+Uri+FROM+Orion.Actions+WHERE+Title+%3D+'Send+to+Orvella+-+Trigger'"}) {
        HttpAnswer answer = swis("GET", std::string("Query?query=") + query);
        ASSERT_EQ(answer.status, 200) << answer.body;
        EXPECT_EQ(answer.contentType, "application/json");
        EXPECT_EQ(
            json::parse(answer.body),
            json::parse(
                R"({"results":[{"Uri":"swis://SOLARWINDS-ORION/Orion/Orion.Actions/ActionID=1"}]})"));
    }
}

TEST_F(SwisServer, QueryByPostBindsNamedParameters) {
    HttpAnswer answer = swis(
        "POST", "Query",
        R"({"query":"SELECT AlertID, Name FROM Orion.AlertConfigurations WHERE AlertID = @id","parameters":{"id":2}})");
    ASSERT_EQ(answer.status, 200) << answer.body;
    json rows = json::parse(answer.body)["results"];
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["AlertID"], 2);
    EXPECT_TRUE(rows[0]["Name"].is_string());
}

TEST_F(SwisServer, CreateAnswersTheUriAsAStringWithEscapedSlashes) {
    HttpAnswer answer =
        swis("POST", "Create/Orion.Actions",
             R"({"ActionTypeID":"SendHttpRequest","Title":"T","Enabled":true,"SortOrder":0})");
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.contentType, "application/json; charset=utf-8");
    EXPECT_EQ(answer.body, R"("swis:\/\/SOLARWINDS-ORION\/Orion\/Orion.Actions\/ActionID=1")");
}

TEST_F(SwisServer, ReadAndDeleteByRawUriAcceptANullBody) {
    std::string uri = createAction("T");
    HttpAnswer read = swis("GET", uri);
    ASSERT_EQ(read.status, 200) << read.body;
    EXPECT_EQ(json::parse(read.body)["Title"], "T");
    // Python-style clients send "null" as the body of a deletion.
    HttpAnswer deleted = swis("DELETE", uri, "null");
    EXPECT_EQ(deleted.status, 200) << deleted.body;
    EXPECT_EQ(deleted.body, "");
    EXPECT_EQ(server_.state()["actions"].size(), 0u);
    HttpAnswer again = swis("DELETE", uri);
    EXPECT_EQ(again.status, 400);
    EXPECT_EQ(json::parse(again.body)["Message"], "Entity " + uri + " does not exist");
}

TEST_F(SwisServer, LargeBodiesAreReadWhateverTheirContentType) {
    createAction("T");
    const std::string value(20000, 'v');
    json property = {
        {"ActionID", 1}, {"PropertyName", "HttpRequestBody"}, {"PropertyValue", value}};
    // No JSON content type: curl then declares form data, which must not change how it is read.
    HttpAnswer answer =
        HttpExchange("POST", server_.baseUrl() + kJson + "Create/Orion.ActionsProperties",
                     property.dump(), server_.caCertFile(), {basicAuth("admin", "admin-secret")});
    EXPECT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(server_.state()["properties"][0]["PropertyValue"], value);
    EXPECT_EQ(server_.requests().back()["headers"]["content-type"],
              "application/x-www-form-urlencoded");
}

TEST_F(SwisServer, UpdateByUriChangesTheGivenProperties) {
    std::string uri = createAction("T");
    HttpAnswer updated = swis("POST", uri, R"({"Title":"Renamed"})");
    EXPECT_EQ(updated.status, 200) << updated.body;
    EXPECT_EQ(server_.state()["actions"][0]["Title"], "Renamed");
}

TEST_F(SwisServer, AccountsAndRights) {
    std::string uri = createAction("T");
    struct Case {
        const char* what;
        std::string method, rest, body, user, password;
        long status;
    };
    const std::string query = "Query?query=SELECT+Uri+FROM+Orion.Actions";
    const std::string create = R"({"ActionTypeID":"SendHttpRequest","Title":"R"})";
    for (const auto& c : std::vector<Case>{
             {"admin queries", "GET", query, "", "admin", "admin-secret", 200},
             {"reader queries", "GET", query, "", "reader", "reader-secret", 200},
             {"reader reads", "GET", uri, "", "reader", "reader-secret", 200},
             {"reader creates", "POST", "Create/Orion.Actions", create, "reader", "reader-secret",
              403},
             {"reader updates", "POST", uri, R"({"Title":"x"})", "reader", "reader-secret", 403},
             {"reader deletes", "DELETE", uri, "", "reader", "reader-secret", 403},
             {"wrong password", "GET", query, "", "admin", "nope", 401},
             {"unknown user", "GET", query, "", "nobody", "admin-secret", 401},
         }) {
        HttpAnswer answer = swis(c.method, c.rest, c.body, c.user, c.password);
        EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body;
        if (c.status != 200) {
            json error = json::parse(answer.body);
            EXPECT_TRUE(error["Message"].is_string() && error["ExceptionType"].is_string() &&
                        error["FullException"].is_string())
                << c.what;
        }
    }
    HttpAnswer missing =
        HttpExchange("GET", server_.baseUrl() + kJson + query, "", server_.caCertFile());
    EXPECT_EQ(missing.status, 401);
    ASSERT_EQ(server_.state()["actions"].size(), 1u);
    EXPECT_EQ(server_.state()["actions"][0]["Title"], "T");
}

TEST(SwisServerOptions, AuthenticationFailureStatusAndAccountsAreSettings) {
    SwisServerProcess server(
        options(0, false, false, {"--auth-status", "403", "--admin", "root:pw"}));
    EXPECT_EQ(server.adminUser(), "root");
    auto ask = [&](const std::string& user, const std::string& password) {
        return HttpExchange("GET",
                            server.baseUrl() + kJson +
                                "Query?query=SELECT+AlertID+FROM+Orion.AlertConfigurations",
                            "", server.caCertFile(), {basicAuth(user, password)})
            .status;
    };
    EXPECT_EQ(ask("root", "pw"), 200);
    EXPECT_EQ(ask("admin", "admin-secret"), 403);
}

TEST_F(SwisServer, FailuresAnswerTheErrorObject) {
    struct Case {
        const char* what;
        std::string method, rest, body;
        long status;
        std::string message;  // empty: any
    };
    for (const auto& c : std::vector<Case>{
             {"syntax error", "GET", "Query?query=SELEC+Uri+FROM+Orion.Actions", "", 400, ""},
             {"unknown entity", "GET", "Query?query=SELECT+Uri+FROM+Orion.Nodez", "", 400,
              "Source entity [Orion.Nodez] not found in catalog"},
             {"no query", "GET", "Query", "", 400, ""},
             {"create unknown entity", "POST", "Create/Orion.Nodez", "{}", 400, ""},
             {"create without JSON", "POST", "Create/Orion.Actions", "{oops", 400, ""},
             {"unknown URI", "GET", "swis://SOLARWINDS-ORION/Orion/Orion.Actions/ActionID=99", "",
              400, ""},
             {"unknown verb", "POST", "Invoke/Orion.Actions/Run", "[]", 400, ""},
         }) {
        HttpAnswer answer = swis(c.method, c.rest, c.body);
        EXPECT_EQ(answer.status, c.status) << c.what;
        EXPECT_EQ(answer.contentType, "application/json") << c.what;
        json error = json::parse(answer.body, nullptr, false);
        ASSERT_TRUE(error.is_object()) << c.what << ": " << answer.body;
        EXPECT_EQ(error["ExceptionType"],
                  "SolarWinds.InformationService.Contract2.InfoServiceFaultContract");
        if (!c.message.empty()) {
            EXPECT_EQ(error["Message"], c.message) << c.what;
        }
    }
}

TEST(SwisServerOptions, UnknownUriAndBadQueryStatusesAreSettings) {
    SwisServerProcess server(
        options(0, false, false, {"--unknown-uri-status", "404", "--bad-query-status", "500"}));
    auto status = [&](const std::string& rest) {
        return HttpExchange("GET", server.baseUrl() + kJson + rest, "", server.caCertFile(),
                            {basicAuth("admin", "admin-secret")})
            .status;
    };
    EXPECT_EQ(status("swis://SOLARWINDS-ORION/Orion/Orion.Actions/ActionID=1"), 404);
    EXPECT_EQ(status("Query?query=SELEC"), 500);
}

TEST_F(SwisServer, RequestLogKeepsTheRawTargetHeadersAndBodyInOrder) {
    swis("GET", "Query?query=SELECT%20Uri%20FROM%20Orion.Actions%20WHERE%20Title%20=%20'a'");
    swis("POST", "Create/Orion.Actions", "{\n    \"Title\": \"x\"\n    }");
    server_.state();  // control calls stay out of the log
    json log = server_.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["method"], "GET");
    EXPECT_EQ(log[0]["target"],
              kJson + "Query?query=SELECT%20Uri%20FROM%20Orion.Actions%20WHERE%20Title%20=%20'a'");
    EXPECT_EQ(log[0]["headers"]["content-type"], "application/json");
    EXPECT_EQ(log[0]["headers"]["authorization"], basicAuth("admin", "admin-secret").substr(15));
    EXPECT_FALSE(log[0]["headers"].contains("remote_addr"));
    EXPECT_EQ(log[1]["body"], "{\n    \"Title\": \"x\"\n    }");
    server_.clearRequests();
    EXPECT_EQ(server_.requests().size(), 0u);
}

// Long runs keep only the latest requests: the oldest go first.
TEST(SwisServerOptions, RequestLogLimitKeepsTheLatestRequests) {
    SwisServerProcess server(options(1, false, false, {"--request-log-limit", "2"}));
    for (const char* title : {"a", "b", "c"}) {
        HttpExchange("GET",
                     server.baseUrl() + kJson +
                         "Query?query=SELECT%20Uri%20FROM%20Orion.Actions%20WHERE%20Title%20=%20'" +
                         title + "'",
                     "", server.caCertFile(), {basicAuth("admin", "admin-secret")});
    }
    json log = server.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[0]["target"].get<std::string>().ends_with("'b'"));
    EXPECT_TRUE(log[1]["target"].get<std::string>().ends_with("'c'"));
}

TEST_F(SwisServer, DoubleSlashAfterTheHostIsServed) {
    HttpAnswer answer =
        HttpExchange("GET",
                     server_.baseUrl() + "/" + kJson +
                         "Query?query=SELECT+AlertID+FROM+Orion.AlertConfigurations",
                     "", server_.caCertFile(), {basicAuth("admin", "admin-secret")});
    EXPECT_EQ(answer.status, 200);
    ASSERT_EQ(server_.requests().size(), 1u);
    EXPECT_EQ(server_.requests()[0]["target"].get<std::string>().substr(0, 13), "//SolarWinds/");
}

TEST_F(SwisServer, FaultStatusAppliesToTheSelectedOperationAfterKRequestsForNTimes) {
    server_.addFault(
        {{"op", "create:Orion.ActionsAssignments"}, {"status", 500}, {"after", 1}, {"times", 2}});
    createAction("T");
    const std::string assignment =
        R"({"ActionID":1,"ParentID":1,"EnvironmentType":"Alerting","CategoryType":"Trigger"})";
    std::vector<long> statuses;
    for (int i = 0; i < 4; ++i)
        statuses.push_back(swis("POST", "Create/Orion.ActionsAssignments", assignment).status);
    EXPECT_EQ(statuses, (std::vector<long>{200, 500, 500, 200}));
    EXPECT_EQ(server_.state()["assignments"].size(), 2u) << "faulted requests change nothing";
    EXPECT_EQ(swis("GET", "Query?query=SELECT+Uri+FROM+Orion.Actions").status, 200);
}

TEST_F(SwisServer, FaultBodyReplacesTheAnswer) {
    server_.addFault({{"op", "query:Orion.AlertConfigurations"},
                      {"status", 200},
                      {"body", "<html>proxy</html>"}});
    HttpAnswer answer = swis("GET", "Query?query=SELECT+AlertID+FROM+Orion.AlertConfigurations");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "<html>proxy</html>");
    EXPECT_EQ(swis("GET", "Query?query=SELECT+Uri+FROM+Orion.Actions").body, R"({"results":[]})");
    server_.clearFaults();
    EXPECT_NE(swis("GET", "Query?query=SELECT+AlertID+FROM+Orion.AlertConfigurations").body,
              "<html>proxy</html>");
}

// The curl error text of one exchange, or "" when an answer came.
std::string exchangeError(const std::string& url, const std::string& caFile) {
    try {
        HttpExchange("GET", url, "", caFile, {basicAuth("admin", "admin-secret")});
        return "";
    } catch (const std::runtime_error& e) {
        return e.what();
    }
}

TEST(SwisServerFaults, DroppedAndTruncatedAnswersEndTheConnectionOverHttpAndHttps) {
    for (bool http : {false, true}) {
        SwisServerProcess server(options(1, http));
        server.addFault({{"op", "read"}, {"drop", true}, {"times", 1}});
        server.addFault({{"op", "query"}, {"truncate", true}, {"times", 1}});
        const std::string read =
            server.baseUrl() + kJson +
            "swis://SOLARWINDS-ORION/Orion/Orion.AlertConfigurations/AlertID=1";
        const std::string query =
            server.baseUrl() + kJson + "Query?query=SELECT+AlertID+FROM+Orion.AlertConfigurations";
        EXPECT_NE(exchangeError(read, server.caCertFile()).find("Server returned nothing"),
                  std::string::npos)
            << (http ? "http" : "https");
        EXPECT_NE(exchangeError(query, server.caCertFile()).find("partial"), std::string::npos)
            << (http ? "http" : "https");
        EXPECT_EQ(exchangeError(read, server.caCertFile()), "") << "each fault applies once";
        EXPECT_EQ(exchangeError(query, server.caCertFile()), "");
    }
}

TEST_F(SwisServer, FaultAnswersStandInForTheOperationAndChangeNothing) {
    std::string action = createAction("T");
    HttpAnswer assigned =
        swis("POST", "Create/Orion.ActionsAssignments",
             R"({"ActionID":1,"ParentID":2,"EnvironmentType":"Alerting","CategoryType":"Reset"})");
    ASSERT_EQ(assigned.status, 200);
    const std::string assignment = json::parse(assigned.body).get<std::string>();
    const json before = server_.state();
    const std::string html = "<html><body><h1>Welcome</h1></body></html>";
    const json htmlHost = {
        {"op", "*"}, {"status", 200}, {"body", html}, {"content_type", "text/html"}};
    const std::string query = "Query?query=SELECT+Uri+FROM+Orion.Actions";
    const std::string create = R"({"ActionTypeID":"SendHttpRequest","Title":"T"})";
    struct Case {
        const char* what;
        json rule;
        std::string method, rest, body;
        long status;
        std::string contentType;
        std::string answer;  // empty: the SWIS error object
    };
    for (const auto& c : std::vector<Case>{
             {"HTML host, query", htmlHost, "GET", query, "", 200, "text/html", html},
             {"HTML host, create", htmlHost, "POST", "Create/Orion.Actions", create, 200,
              "text/html", html},
             {"HTML host, delete", htmlHost, "DELETE", action, "", 200, "text/html", html},
             {"conflict on create",
              {{"op", "create"}, {"status", 409}},
              "POST",
              "Create/Orion.Actions",
              create,
              409,
              "application/json",
              ""},
             {"assignment deletion refused",
              {{"op", "delete:Orion.ActionsAssignments"}, {"status", 503}},
              "DELETE",
              assignment,
              "",
              503,
              "application/json",
              ""},
         }) {
        server_.addFault(c.rule);
        HttpAnswer answer = swis(c.method, c.rest, c.body);
        server_.clearFaults();
        EXPECT_EQ(answer.status, c.status) << c.what;
        EXPECT_EQ(answer.contentType, c.contentType) << c.what;
        if (c.answer.empty()) {
            EXPECT_EQ(json::parse(answer.body, nullptr, false).value("Message", ""),
                      "Injected fault")
                << c.what;
        } else {
            EXPECT_EQ(answer.body, c.answer) << c.what;
        }
        EXPECT_EQ(server_.state(), before) << c.what;
    }
    // The entity in a deletion's selector is the one its URI names.
    server_.addFault({{"op", "delete:Orion.ActionsAssignments"}, {"status", 503}});
    EXPECT_EQ(swis("DELETE", action).status, 200);
}

TEST_F(SwisServer, DelayHoldsTheAnswerBack) {
    server_.addFault({{"op", "*"}, {"delay_ms", 300}});
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(swis("GET", "Query?query=SELECT+Uri+FROM+Orion.Actions").status, 200);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

// Held alone, a gathered request goes after the longest wait, and the rule lets every later one
// through; the wait is no delay of its own.
TEST_F(SwisServer, GatheringLetsALoneRequestGoAfterTheLongestWait) {
    server_.addFault({{"op", "*"}, {"gather", 2}, {"delay_ms", 300}});
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(swis("GET", "Query?query=SELECT+Uri+FROM+Orion.Actions").status, 200);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_EQ(swis("GET", "Query?query=SELECT+Uri+FROM+Orion.Actions").status, 200);
    EXPECT_EQ(server_.faults()[0]["applied"], 2);
    EXPECT_EQ(server_.faults()[0]["gather"], 2);
}

TEST(SwisServerFaults, RejectsMalformedRules) {
    SwisServerProcess server(options(0, true));
    for (json rule :
         {json{{"op", "frobnicate"}}, json{{"status", "500"}}, json{{"status", 42}}, json("x"),
          json{{"op", "bulkdelete"}}, json{{"rate", 1.5}}, json{{"rate", "1%"}}, json{{"seed", -1}},
          json{{"drop_after_processing", true}, {"status", 500}},
          json{{"drop_after_processing", true}, {"drop", true}}, json{{"gather", 2}},
          json{{"gather", -1}, {"delay_ms", 100}}}) {
        EXPECT_THROW(server.addFault(rule), std::runtime_error) << rule.dump();
    }
}

const std::string kCreateAction =
    R"({"ActionTypeID":"SendHttpRequest","Title":"Send to Orvella - Trigger","Enabled":true})";

// The actions' IDs in the server's state.
std::vector<long long> actionIds(const SwisServerProcess& server) {
    std::vector<long long> ids;
    const json state = server.state();
    for (const auto& action : state["actions"]) ids.push_back(action["ActionID"]);
    return ids;
}

TEST(SwisServerFaults, DropAfterProcessingCarriesTheRequestOutAndAnswersNothing) {
    for (bool http : {false, true}) {
        SCOPED_TRACE(http ? "http" : "https");
        SwisServerProcess server(options(1, http));
        const std::string create = server.baseUrl() + kJson + "Create/Orion.Actions";
        server.addFault(
            {{"op", "create:Orion.Actions"}, {"drop_after_processing", true}, {"times", 1}});
        HttpSession fresh(server.caCertFile(), {basicAuth("admin", "admin-secret")});
        try {
            fresh.exchange("POST", create, kCreateAction);
            ADD_FAILURE() << "an answer came";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("Server returned nothing"), std::string::npos)
                << e.what();
        }
        EXPECT_EQ(actionIds(server), (std::vector<long long>{1})) << "the action was created";
        EXPECT_EQ(fresh.exchange("POST", create, kCreateAction).status, 200) << "applies once";
        EXPECT_EQ(actionIds(server), (std::vector<long long>{1, 2}));
    }
}

// Why the rule exists: a client that finds its reused connection closed before any answer
// sends the request again on a new one, unasked. The server then holds the action twice while
// the client saw one success.
TEST(SwisServerFaults, DropAfterProcessingOnAReusedConnectionMakesCurlCreateTwice) {
    for (bool http : {false, true}) {
        SCOPED_TRACE(http ? "http" : "https");
        SwisServerProcess server(options(1, http));
        HttpSession session(server.caCertFile(), {basicAuth("admin", "admin-secret")});
        const std::string query =
            server.baseUrl() + kJson + "Query?query=SELECT%20Uri%20FROM%20Orion.Actions";
        ASSERT_EQ(session.exchange("GET", query).status, 200);
        ASSERT_EQ(session.connectionsOpened(), 1);
        server.addFault(
            {{"op", "create:Orion.Actions"}, {"drop_after_processing", true}, {"times", 1}});
        HttpAnswer answer = session.exchange(
            "POST", server.baseUrl() + kJson + "Create/Orion.Actions", kCreateAction);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(session.connectionsOpened(), 2) << "the create went again on a new connection";
        EXPECT_EQ(actionIds(server), (std::vector<long long>{1, 2}));
        EXPECT_EQ(json::parse(answer.body),
                  "swis://SOLARWINDS-ORION/Orion/Orion.Actions/ActionID=2");
    }
}

// Sends `count` creations one after the other and gives, per request, whether it failed.
std::string failurePattern(const SwisServerProcess& server, int count) {
    const std::string create = server.baseUrl() + kJson + "Create/Orion.Actions";
    std::string pattern;
    for (int i = 0; i < count; ++i) {
        try {
            HttpAnswer answer = HttpExchange("POST", create, kCreateAction, server.caCertFile(),
                                             {basicAuth("admin", "admin-secret")});
            pattern += answer.status == 200 ? '.' : 'x';
        } catch (const std::runtime_error&) {
            pattern += 'x';
        }
    }
    return pattern;
}

TEST(SwisServerFaults, RateHitsTheFractionTheSeedChoosesTheSameWayOnEveryRun) {
    constexpr int kRequests = 200;
    struct Case {
        const char* what;
        json effect;
        bool carriedOut;  // whether a hit request still creates its action
    };
    for (const auto& c : std::vector<Case>{
             {"server error", {{"status", 503}}, false},
             {"dropped connection", {{"drop", true}}, false},
             {"dropped after processing", {{"drop_after_processing", true}}, true},
         }) {
        SCOPED_TRACE(c.what);
        SwisServerProcess server(options(0, true));
        json rule = c.effect;
        rule.update({{"op", "create:Orion.Actions"}, {"rate", 0.2}, {"seed", 7}});
        server.addFault(rule);
        std::string first = failurePattern(server, kRequests);
        json listed = server.faults();
        long long failed = std::count(first.begin(), first.end(), 'x');
        EXPECT_EQ(listed[0]["seen"], kRequests);
        EXPECT_EQ(listed[0]["applied"], failed);
        EXPECT_GT(failed, kRequests / 10) << first;
        EXPECT_LT(failed, kRequests * 3 / 10) << first;
        EXPECT_EQ(server.state()["actions"].size(),
                  static_cast<std::size_t>(c.carriedOut ? kRequests : kRequests - failed));

        server.clearFaults();
        server.addFault(rule);
        EXPECT_EQ(failurePattern(server, kRequests), first) << "the same seed, the same hits";
        server.clearFaults();
        rule["seed"] = 8;
        server.addFault(rule);
        EXPECT_NE(failurePattern(server, kRequests), first);
    }
}

// Two installers at once: every creation from every connection lands once, under its own ID,
// and each client's queries see its own creations at once.
TEST(SwisServerConcurrency, CreationsFromManyConnectionsLandOnceEachWithDistinctIds) {
    constexpr int kClients = 16;
    constexpr int kPerClient = 40;
    SwisServerProcess server(options(1));
    std::latch start(kClients);
    auto client = [&](int index) {
        httplib::SSLClient http("127.0.0.1", server.port());
        http.enable_server_certificate_verification(false);
        http.set_keep_alive(true);
        http.set_basic_auth("admin", "admin-secret");
        std::vector<std::string> uris;
        start.arrive_and_wait();
        auto action = http.Post(kJson + "Create/Orion.Actions", kCreateAction, "application/json");
        if (!action || action->status != 200) return uris;
        uris.push_back(json::parse(action->body).get<std::string>());
        for (int i = 0; i < kPerClient; ++i) {
            const int parent = index * 1000 + i;
            json body = {{"ActionID", 1},
                         {"ParentID", parent},
                         {"EnvironmentType", "Alerting"},
                         {"CategoryType", i % 2 ? "Reset" : "Trigger"}};
            auto created = http.Post(kJson + "Create/Orion.ActionsAssignments", body.dump(),
                                     "application/json");
            if (!created || created->status != 200) return uris;
            uris.push_back(json::parse(created->body).get<std::string>());
            json query = {{"query",
                           "SELECT ActionAssignmentID FROM Orion.ActionsAssignments "
                           "WHERE ParentID = @p"},
                          {"parameters", {{"p", parent}}}};
            auto seen = http.Post(kJson + "Query", query.dump(), "application/json");
            if (!seen || json::parse(seen->body)["results"].size() != 1) return uris;
        }
        return uris;
    };
    std::vector<std::future<std::vector<std::string>>> clients;
    for (int i = 0; i < kClients; ++i) clients.push_back(std::async(std::launch::async, client, i));
    std::set<std::string> uris;
    for (auto& c : clients) {
        std::vector<std::string> mine = c.get();
        EXPECT_EQ(mine.size(), static_cast<std::size_t>(kPerClient + 1))
            << "a client stopped early";
        uris.insert(mine.begin(), mine.end());
    }
    EXPECT_EQ(uris.size(), static_cast<std::size_t>(kClients * (kPerClient + 1))) << "URIs repeat";

    json state = server.state();
    ASSERT_EQ(state["actions"].size(), static_cast<std::size_t>(kClients));
    ASSERT_EQ(state["assignments"].size(), static_cast<std::size_t>(kClients * kPerClient));
    std::set<long long> actionIds, assignmentIds, parents;
    for (const auto& a : state["actions"]) actionIds.insert(a["ActionID"].get<long long>());
    for (const auto& a : state["assignments"]) {
        assignmentIds.insert(a["ActionAssignmentID"].get<long long>());
        parents.insert(a["ParentID"].get<long long>());
    }
    EXPECT_EQ(actionIds.size(), static_cast<std::size_t>(kClients));
    EXPECT_EQ(assignmentIds.size(), static_cast<std::size_t>(kClients * kPerClient));
    EXPECT_EQ(parents.size(), static_cast<std::size_t>(kClients * kPerClient));
    EXPECT_EQ(*assignmentIds.rbegin(), kClients * kPerClient) << "IDs are dense, none skipped";
}

TEST(SwisServerCounters, CountRequestsPeakInFlightAndConnections) {
    SwisServerProcess server(options(1, true));
    // The first queries wait for each other (at most a minute), so all four are in flight at once
    // however slowly the clients start.
    server.addFault({{"op", "query"}, {"gather", 4}, {"delay_ms", 60000}});
    // cpp-httplib's client writes "+" as "%2B", so spaces go as "%20".
    const std::string path =
        kJson + "Query?query=SELECT%20AlertID%20FROM%20Orion.AlertConfigurations";
    std::vector<std::future<int>> answers;
    for (int i = 0; i < 4; ++i) {
        answers.push_back(std::async(std::launch::async, [&] {
            httplib::Client client("127.0.0.1", server.port());
            client.set_keep_alive(true);
            client.set_basic_auth("admin", "admin-secret");
            int ok = 0;
            for (int n = 0; n < 2; ++n) {  // two requests over one kept-alive connection
                auto result = client.Get(path.c_str());
                ok += result && result->status == 200;
            }
            return ok;
        }));
    }
    for (auto& answer : answers) EXPECT_EQ(answer.get(), 2);
    json counters = server.counters();
    EXPECT_EQ(counters["requests"], 8);
    EXPECT_EQ(counters["in_flight"], 0);
    EXPECT_EQ(counters["peak_in_flight"], 4);
    EXPECT_EQ(counters["connections_opened"], 4);
    server.resetCounters();
    EXPECT_EQ(
        server.counters(),
        json::parse(R"({"requests":0,"in_flight":0,"peak_in_flight":0,"connections_opened":0})"));
}

TEST(SwisServerKeepAlive, OneConnectionCarriesHundredsOfRequests) {
    SwisServerProcess server(options(1));
    httplib::SSLClient client("127.0.0.1", server.port());
    client.enable_server_certificate_verification(false);
    client.set_keep_alive(true);
    client.set_basic_auth("admin", "admin-secret");
    const std::string path =
        kJson + "Query?query=SELECT%20AlertID%20FROM%20Orion.AlertConfigurations";
    int ok = 0;
    for (int i = 0; i < 300; ++i) {
        auto result = client.Get(path.c_str());
        ok += result && result->status == 200;
    }
    EXPECT_EQ(ok, 300);
    EXPECT_EQ(server.counters()["connections_opened"], 1);
}

std::string certificateText(const std::string& pemFile, int nid) {
    FILE* file = std::fopen(pemFile.c_str(), "r");
    if (!file) return "<no file>";
    X509* cert = PEM_read_X509(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    if (!cert) return "<no certificate>";
    std::string text;
    if (nid == NID_commonName) {
        char name[256] = {};
        X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, name, sizeof name);
        text = name;
    } else {
        auto* names = static_cast<GENERAL_NAMES*>(
            X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
        text = names ? std::to_string(sk_GENERAL_NAME_num(names)) + " names" : "none";
        GENERAL_NAMES_free(names);
    }
    X509_free(cert);
    return text;
}

TEST(SwisServerTls, CertificateIsRealLikeUnlessASubjectAltNameIsAsked) {
    SwisServerProcess realLike;
    EXPECT_EQ(certificateText(realLike.caCertFile(), NID_commonName), "SolarWinds-Orion");
    EXPECT_EQ(certificateText(realLike.caCertFile(), NID_subject_alt_name), "none");
    SwisServerProcess withSan(options(0, false, true));
    EXPECT_EQ(certificateText(withSan.caCertFile(), NID_subject_alt_name), "2 names");
    // The host name check passes only with the subjectAltName.
    httplib::SSLClient verifying("127.0.0.1", withSan.port());
    verifying.set_ca_cert_path(withSan.caCertFile().c_str());
    verifying.enable_server_certificate_verification(true);
    auto result = verifying.Get("/_control/counters");
    EXPECT_TRUE(result && result->status == 200);
    httplib::SSLClient failing("127.0.0.1", realLike.port());
    failing.set_ca_cert_path(realLike.caCertFile().c_str());
    failing.enable_server_certificate_verification(true);
    EXPECT_FALSE(failing.Get("/_control/counters"));
}

TEST(SwisServerState, SurvivesARestartThroughTheStateFile) {
    std::string file = std::filesystem::temp_directory_path() /
                       ("swis-state-" + std::to_string(getpid()) + ".json");
    std::filesystem::remove(file);
    {
        SwisServerProcess first(options(2, true, false, {"--state", file}));
        json state = first.state();
        state["actions"] = {
            {{"ActionID", 5}, {"ActionTypeID", "SendHttpRequest"}, {"Title", "Kept"}}};
        first.putState(state);
        EXPECT_EQ(first.stop(), 0) << "SIGTERM ends the server cleanly";
    }
    SwisServerProcess second(options(0, true, false, {"--state", file}));
    json state = second.state();
    EXPECT_EQ(state["alerts"].size(), 2u);
    ASSERT_EQ(state["actions"].size(), 1u);
    EXPECT_EQ(state["actions"][0]["Title"], "Kept");
    second.reset(4);
    EXPECT_EQ(second.state()["alerts"].size(), 4u);
    EXPECT_EQ(second.state()["actions"].size(), 0u);
    second.stop();
    std::filesystem::remove(file);
}

TEST(SwisServerStop, EndsPromptlyWhileClientsHoldIdleConnections) {
    SwisServerProcess server(options(0, true, false, {"--keep-alive-timeout", "60"}));
    httplib::Client client("127.0.0.1", server.port());
    client.set_keep_alive(true);
    ASSERT_TRUE(client.Get("/_control/counters"));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(server.stop(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
}  // namespace orvella::testing
