// The SWIS client against the stand-in server: the exact requests, the answers it reads, and the
// three failure texts of every operation.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "solarwinds/request.h"
#include "swis_fixture.h"

namespace orvella::solarwinds {
namespace {

using nlohmann::json;

// Ends in a slash, so target() joins the rest without a separator: "Create/Orion.Actions" becomes
// "/SolarWinds/InformationService/v3/Json/Create/Orion.Actions".
constexpr std::string_view kJson = "/SolarWinds/InformationService/v3/Json/";

std::string target(std::string_view rest) {
    return std::string(kJson) + std::string(rest);
}

// Drops the value and keeps the error, so that operations with different answer types fit the one
// Status signature used in operations().
template <class T>
Status statusOf(const Result<T>& result) {
    if (result) return {};
    return std::unexpected(result.error());
}

class ClientTest : public SwisServerTest {};

TEST_F(ClientTest, EveryOperationSendsExactlyItsRequestAndReadsTheAnswer) {
    auto sw = client();
    auto id = sw.CreateAction("Send to Orvella - Trigger");
    // The id is dereferenced in all the calls that follow, so a failed creation has to end the
    // test here.
    ASSERT_TRUE(id) << id.error().text;
    auto actions = sw.GetActionsByTitle("Send to Orvella - Trigger");
    ASSERT_TRUE(actions);
    ASSERT_EQ(actions->Results.size(), 1u);
    // Two separate answers must agree: the id read from the creation's answer and the one parsed
    // from the URI that the query returns.
    EXPECT_EQ(ParseActionID(actions->Results[0].URI), *id);
    ASSERT_TRUE(sw.CreateActionProperty(*id, "ContentType", "application/json"));
    // The flag chooses the category: true is sent as "Reset" and false as "Trigger". One call of
    // each kind, with different parents, shows in the rows below that neither value is fixed or
    // swapped.
    ASSERT_TRUE(sw.CreateActionAssignment(*id, 2, true));
    ASSERT_TRUE(sw.CreateActionAssignment(*id, 3, false));
    auto assignments = sw.GetActionAssignments(*id);
    ASSERT_TRUE(assignments);
    ASSERT_EQ(assignments->Results.size(), 2u);
    EXPECT_EQ(assignments->Results[0].ActionID, *id);
    EXPECT_EQ(assignments->Results[0].ParentID, 2);
    EXPECT_EQ(assignments->Results[0].CategoryType, "Reset");
    EXPECT_EQ(assignments->Results[0].EnvironmentType, "Alerting");
    EXPECT_EQ(assignments->Results[1].ParentID, 3);
    EXPECT_EQ(assignments->Results[1].CategoryType, "Trigger");
    EXPECT_NE(assignments->Results[0].ActionAssignmentID,
              assignments->Results[1].ActionAssignmentID);
    EXPECT_TRUE(assignments->Results[1].URI.starts_with("swis://")) << assignments->Results[1].URI;
    auto properties = sw.GetActionProperties(*id);
    ASSERT_TRUE(properties);
    ASSERT_EQ(properties->Results.size(), 1u);
    EXPECT_EQ(properties->Results[0].PropertyName, "ContentType");
    EXPECT_EQ(properties->Results[0].PropertyValue, "application/json");
    auto alerts = sw.GetAlerts();
    ASSERT_TRUE(alerts);
    ASSERT_EQ(alerts->Results.size(), 3u);
    EXPECT_EQ(alerts->Results[2].AlertID, 3);
    // Deletion takes the URI exactly as the query returned it. It comes last because the earlier
    // calls need the action to exist.
    ASSERT_TRUE(sw.DeleteResource(actions->Results[0].URI));
    EXPECT_TRUE(server().state()["actions"].empty());

    std::string n = std::to_string(*id);
    struct Expected {
        std::string method, target, body;
    };
    // One entry for each call above, in the same order, so a call added or moved there must be
    // added or moved here. Bodies are compared as text, spaces and line breaks included: a body
    // with the same JSON in another layout fails. In the query targets only the spaces are
    // escaped; commas, equals signs and quotes stay as they are.
    std::vector<Expected> expected{
        {"POST", target("Create/Orion.Actions"),
         "{\n  \"ActionTypeID\": \"SendHttpRequest\",\n  \"Title\": \"Send to Orvella - "
         "Trigger\",\n"
         "  \"Description\": \"Send Alerts to TestAct\",\n  \"Enabled\": true,\n  \"SortOrder\": "
         "0\n  }"},
        {"GET",
         target("Query?query=SELECT%20Uri,ActionTypeID,Enabled%20FROM%20Orion.Actions%20WHERE%"
                "20Title%20=%20"
                "'Send%20to%20Orvella%20-%20Trigger'"),
         ""},
        {"POST", target("Create/Orion.ActionsProperties"),
         "{\n    \"ActionID\": " + n +
             ",\n    \"PropertyName\": \"ContentType\",\n    \"PropertyValue\": "
             "\"application/json\"\n    }"},
        {"POST", target("Create/Orion.ActionsAssignments"),
         "{\n    \"ActionID\": " + n +
             ",\n    \"ParentID\": 2,\n    \"EnvironmentType\": \"Alerting\",\n    "
             "\"CategoryType\": \"Reset\"\n    }"},
        {"POST", target("Create/Orion.ActionsAssignments"),
         "{\n    \"ActionID\": " + n +
             ",\n    \"ParentID\": 3,\n    \"EnvironmentType\": \"Alerting\",\n    "
             "\"CategoryType\": \"Trigger\"\n    }"},
        {"GET",
         target("Query?query=SELECT%20ActionAssignmentID,ActionID,ParentID,CategoryType,"
                "EnvironmentType,Uri%20FROM%20Orion.ActionsAssignments%20WHERE%20ActionID%20=%20" +
                n),
         ""},
        {"GET",
         target("Query?query=SELECT%20PropertyName,PropertyValue,Uri%20FROM%20Orion."
                "ActionsProperties%20WHERE%20"
                "ActionID%20=%20" +
                n),
         ""},
        {"GET", target("Query?query=SELECT%20AlertID%20FROM%20Orion.AlertConfigurations"), ""},
        {"DELETE", target(actions->Results[0].URI), ""},
    };
    json log = server().requests();
    // The loop below indexes both lists with the same counter, so unequal lengths must end the
    // test first; the whole log is printed to show which request is extra or absent.
    ASSERT_EQ(log.size(), expected.size()) << log.dump(1);
    std::string authorization =
        detail::BasicAuthorization(server().adminUser(), server().adminPassword());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].target);
        EXPECT_EQ(log[i]["method"], expected[i].method);
        EXPECT_EQ(log[i]["target"], expected[i].target);
        EXPECT_EQ(log[i]["body"], expected[i].body);
        // Both headers are expected on every request, also on the GET and DELETE requests that
        // have no body.
        EXPECT_EQ(log[i]["headers"]["authorization"], authorization);
        EXPECT_EQ(log[i]["headers"]["content-type"], "application/json");
    }
}

// What an install repairs goes as updates: a POST of the changed member to the entity's URI.
TEST_F(ClientTest, ActionsAndTheUpdatesOfARepair) {
    auto sw = client();
    auto id = sw.CreateAction("Send to Orvella - Trigger");
    ASSERT_TRUE(id) << id.error().text;
    ASSERT_TRUE(sw.CreateActionProperty(*id, "ContentType", "text/plain"));
    // The client call used here gives no way to create a disabled action, so the state is read,
    // changed as a copy and put back. The log is cleared after that, which makes the query below
    // entry 0 instead of counting the two creations.
    json state = server().state();
    state["actions"][0]["Enabled"] = false;
    server().putState(state);
    server().clearRequests();

    auto records = sw.GetActionsByTitle("Send to Orvella - Trigger");
    ASSERT_TRUE(records) << records.error().text;
    ASSERT_EQ(records->Results.size(), 1u);
    const GetActionsResponseItem& record = records->Results[0];
    EXPECT_EQ(ParseActionID(record.URI), *id);
    EXPECT_EQ(record.ActionTypeID, "SendHttpRequest");
    EXPECT_FALSE(record.Enabled);
    ASSERT_TRUE(sw.EnableAction(record.URI));
    auto rows = sw.GetActionProperties(*id);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->Results.size(), 1u);
    // The quotes inside the new value show that an update escapes it: the body must still parse,
    // and the stored value must equal this text.
    ASSERT_TRUE(sw.UpdateActionProperty(rows->Results[0].URI, "application/\"json\""));

    state = server().state();
    EXPECT_EQ(state["actions"][0]["Enabled"], true);
    EXPECT_EQ(state["properties"][0]["PropertyValue"], "application/\"json\"");
    json log = server().requests();
    // The four entries are the action query, the enabling update, the property query and the
    // property update, so the updates sit at indexes 1 and 3.
    ASSERT_EQ(log.size(), 4u) << log.dump(1);
    EXPECT_EQ(log[0]["target"],
              target("Query?query=SELECT%20Uri,ActionTypeID,Enabled%20FROM%20Orion.Actions%20WHERE%"
                     "20Title%20=%20'Send%20to%20Orvella%20-%20Trigger'"));
    EXPECT_EQ(log[1]["method"], "POST");
    EXPECT_EQ(log[1]["target"], target(record.URI));
    // Unlike the creation bodies above, update bodies are compared as parsed JSON, so their layout
    // is free, but a second member would fail.
    EXPECT_EQ(json::parse(log[1]["body"].get<std::string>()), json({{"Enabled", true}}));
    EXPECT_EQ(log[3]["method"], "POST");
    EXPECT_EQ(log[3]["target"], target(rows->Results[0].URI));
    EXPECT_EQ(json::parse(log[3]["body"].get<std::string>()),
              json({{"PropertyValue", "application/\"json\""}}));

    // Refused, each says its own stage.
    server().addFault({{"op", "update"}, {"status", 403}});
    auto refused = sw.EnableAction(record.URI);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text,
              "SolarWinds server returned an invalid response (during action update)");
    auto unchanged = sw.UpdateActionProperty(rows->Results[0].URI, "x");
    ASSERT_FALSE(unchanged);
    EXPECT_EQ(unchanged.error().text,
              "SolarWinds server returned an invalid response (during action property update)");
}

// A server may write whether an action is enabled as a boolean, a text or a number.
TEST(ActionEnabled, ReadsBooleanTextAndNumber) {
    struct Case {
        json value;
        bool enabled;
    };
    // A number counts as enabled when it is not zero, so 0.5 is true, and so is UINT64_MAX, which
    // no signed 64-bit integer can hold. "True" shows that the text may be capitalised, while null
    // and a text such as "yes" leave the action disabled. The rows spell the key "enabled" in
    // lower case, so a match in another letter case is exercised as well.
    for (const auto& c :
         {Case{true, true}, Case{false, false}, Case{"True", true}, Case{"false", false},
          Case{1, true}, Case{0, false}, Case{0.5, true}, Case{0.0, false}, Case{UINT64_MAX, true},
          Case{nullptr, false}, Case{"yes", false}}) {
        json answer = {{"results",
                        {{{"Uri", "swis://h/Orion/Orion.Actions/ActionID=1"},
                          {"ActionTypeID", "SendHttpRequest"},
                          {"enabled", c.value}}}}};
        EXPECT_EQ(detail::DecodeActions(answer.dump())->Results.at(0).Enabled, c.enabled)
            << c.value.dump();
    }
}

TEST_F(ClientTest, InsertedTextsAreJsonStringContentSoNoValueAddsMembers) {
    auto sw = client();
    auto id = sw.CreateAction("Send to Orvella - Trigger");
    ASSERT_TRUE(id);
    // The value looks like JSON itself and holds line breaks, quotes, a backslash and a tab.
    // Pasted in without escaping, its first quote would end the PropertyValue string and the rest
    // would spill into the body.
    const std::string value = "{\n\"app_key\": \"k\\\"\",\n\"x\": \"\t\"\n}";
    ASSERT_TRUE(sw.CreateActionProperty(*id, "HttpRequestBody", value));
    json sent = json::parse(server().requests().back()["body"].get<std::string>());
    // Three members are the ActionID, PropertyName and PropertyValue of a normal creation; a
    // fourth would have come out of the value.
    EXPECT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent["PropertyValue"], value);
    json stored = server().state()["properties"];
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["PropertyValue"], value);
}

TEST_F(ClientTest, CredentialsGoWithTheFirstRequestAlsoWhenEmpty) {
    ASSERT_TRUE(client().GetAlerts());
    // Only the URL is set, so this account has neither user name nor password. The header must be
    // sent all the same, and the refusal must come from the server rather than from a check in the
    // client.
    auto refused = client({.URL = server().baseUrl()}).GetAlerts();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text,
              "SolarWinds server returned an invalid response (during alert fetch)");
    EXPECT_EQ(refused.error().cause, Cause::AuthenticationRefused);
    json log = server().requests();
    ASSERT_EQ(log.size(), 2u);  // no challenge round trip
    EXPECT_EQ(log[0]["headers"]["authorization"],
              detail::BasicAuthorization(server().adminUser(), server().adminPassword()));
    EXPECT_EQ(log[1]["headers"]["authorization"], "Basic Og==");
}

TEST_F(ClientTest, UrlIsComposedVerbatim) {
    SolarWindsServer account = admin();
    // The service path begins with a slash of its own and the URL is not tidied, so the target
    // starts with two slashes. A client that trimmed the URL would fail here.
    account.URL += "/";
    ASSERT_TRUE(client(account).GetAlerts());
    EXPECT_EQ(server().requests().back()["target"],
              "//SolarWinds/InformationService/v3/Json/Query?query=SELECT%20AlertID%20FROM%20"
              "Orion.AlertConfigurations");
}

// Every operation, run for the sake of its error text.
struct Operation {
    // The words that the operation's error texts carry in parentheses after "during".
    // ATwoHundredAnswerThatIsNotWhatTheOperationExpectsIsAnInvalidResponse also tells queries from
    // creations by them, so a new or changed stage must fit its test there.
    const char* stage;
    std::function<Status(const SolarWindsClient&)> run;
};

const std::vector<Operation>& operations() {
    // Built on the first call and shared afterwards. The entries capture nothing and get their
    // client as an argument, so the same list serves every server address and fault.
    static const std::vector<Operation> all{
        {"alert fetch", [](const SolarWindsClient& c) { return statusOf(c.GetAlerts()); }},
        {"action fetch",
         [](const SolarWindsClient& c) {
             return statusOf(c.GetActionsByTitle("Send to Orvella - Reset"));
         }},
        {"assignment fetching",
         [](const SolarWindsClient& c) { return statusOf(c.GetActionAssignments(1)); }},
        {"action creation",
         [](const SolarWindsClient& c) {
             return statusOf(c.CreateAction("Send to Orvella - Reset"));
         }},
        {"action property creation",
         [](const SolarWindsClient& c) {
             return c.CreateActionProperty(1, "ContentType", "application/json");
         }},
        {"action assignment",
         [](const SolarWindsClient& c) { return c.CreateActionAssignment(1, 1, false); }},
        {"action property fetch",
         [](const SolarWindsClient& c) { return statusOf(c.GetActionProperties(1)); }},
        {"resource deletion",
         [](const SolarWindsClient& c) {
             return c.DeleteResource("swis://SolarWinds-Orion/Orion/Orion.Actions/ActionID=1");
         }},
    };
    return all;
}

void expectEveryOperationFails(const SolarWindsClient& c, std::string_view prefix) {
    for (const auto& operation : operations()) {
        auto result = operation.run(c);
        // ASSERT leaves this helper only: the operations after the first unexpected success are
        // skipped, but the calling test goes on.
        ASSERT_FALSE(result) << operation.stage;
        EXPECT_EQ(result.error().text, std::string(prefix) + " (during " + operation.stage + ")");
    }
}

TEST_F(ClientTest, UnparsableUrlFailsBeforeAnythingIsSent) {
    // A space in the host, a port above 65535, an unclosed bracket and a line break: each makes
    // the URL itself unreadable, which has a different sentence from a URL that can be read but
    // leads nowhere.
    for (const char* url :
         {"https://bad host:17778", "https://127.0.0.1:99999", "http://[::1", "https://h\n:1"}) {
        SolarWindsServer account = admin();
        account.URL = url;
        SCOPED_TRACE(url);
        expectEveryOperationFails(client(account), "Error forming request to SolarWinds");
    }
    EXPECT_TRUE(server().requests().empty());
}

TEST_F(ClientTest, NoResponseIsCannotReach) {
    // Starting a server and stopping it gives an address where nothing listens any more. The
    // address is read before the stop.
    testing::SwisServerProcess stopped(ServerOptions(0));
    std::string closedPort = stopped.baseUrl();
    stopped.stop();
    // These pass as URLs or are not rejected as malformed, yet no request can reach a server with
    // them: empty, a closed port, no scheme, a scheme other than HTTP, and no host. They must give
    // the unreachable sentence, not the one for a request that cannot be formed.
    for (std::string url : {std::string(), closedPort, std::string("127.0.0.1:17778"),
                            std::string("ftp://127.0.0.1:1"), std::string("https://")}) {
        SolarWindsServer account = admin();
        account.URL = url;
        SCOPED_TRACE(url);
        expectEveryOperationFails(client(account), "Cannot reach SolarWinds server");
    }
}

TEST_F(ClientTest, AnyStatusButTwoHundredIsAnInvalidResponse) {
    // "*" matches every operation, and without "times" the fault lasts until it is cleared, so one
    // fault serves the whole table.
    server().addFault({{"op", "*"}, {"status", 500}});
    expectEveryOperationFails(client(), "SolarWinds server returned an invalid response");
    // 201 and 204 are in the success range and still refused, because 200 alone is accepted; a 302
    // is not followed. One operation is enough here, as the 500 above has gone through all of
    // them.
    for (int status : {201, 204, 302, 400, 401, 403, 404, 503}) {
        server().clearFaults();
        // An empty body: a 204 must carry none.
        server().addFault({{"op", "*"}, {"status", status}, {"body", ""}});
        auto alerts = client().GetAlerts();
        ASSERT_FALSE(alerts) << status;
        EXPECT_EQ(alerts.error().text,
                  "SolarWinds server returned an invalid response (during alert fetch)")
            << status;
    }
}

TEST_F(ClientTest, DroppedConnectionAndAnswerPastTheTimeLimitAreCannotReach) {
    // Two drops, so that a second attempt at the same request would be dropped as well instead of
    // being answered.
    server().addFault({{"op", "query:Orion.AlertConfigurations"}, {"drop", true}, {"times", 2}});
    auto dropped = client().GetAlerts();
    ASSERT_FALSE(dropped);
    EXPECT_EQ(dropped.error().text, "Cannot reach SolarWinds server (during alert fetch)");

    HttpsSettings oneSecond = trusting();
    oneSecond.exchangeTimeLimit = std::chrono::seconds(1);
    HttpsTransport quick(oneSecond);
    // The answer comes after 4 seconds against a limit of 1 second. The limit is set on a
    // transport of its own, so other clients keep theirs.
    server().addFault({{"op", "create:Orion.Actions"}, {"delay_ms", 4000}, {"times", 1}});
    auto slow = client(&quick).CreateAction("Send to Orvella - Trigger");
    ASSERT_FALSE(slow);
    EXPECT_EQ(slow.error().text, "Cannot reach SolarWinds server (during action creation)");
    server().clearFaults();
    EXPECT_TRUE(client(&quick).GetAlerts());  // the next request is answered as usual
}

// What an operation expects of a 200 answer: a query a JSON object with a "results" array, a
// creation a JSON string holding the new entity's swis:// URI, a deletion nothing. Anything else,
// such as a web page from a host that answers every request with one, is an invalid response.
TEST_F(ClientTest, ATwoHundredAnswerThatIsNotWhatTheOperationExpectsIsAnInvalidResponse) {
    const std::string html = "<html><body>Service Unavailable</body></html>";
    const std::string queryAnswer = R"({"results":[]})";
    const std::string createdUri =
        R"("swis:\/\/SolarWinds-Orion\/Orion\/Orion.Actions\/ActionID=57")";
    for (const std::string& body :
         {std::string(), std::string("not json"), html, std::string("{}"),
          std::string(R"({"results":null})"), std::string(R"({"results":{}})"),
          std::string("[1,2]"), std::string("null"), std::string(R"("text")"),
          std::string(R"("http:\/\/host\/ActionID=57")"), std::string(R"("swis:\/\/")"),
          queryAnswer, createdUri}) {
        SCOPED_TRACE(body);
        // Clearing first keeps the body of the previous round from answering this one.
        server().clearFaults();
        server().addFault({{"op", "*"},
                           {"status", 200},
                           {"body", body},
                           {"content_type", body == html ? "text/html" : "application/json"}});
        for (const auto& operation : operations()) {
            SCOPED_TRACE(operation.stage);
            std::string stage = operation.stage;
            // The three stages ending in "fetch" and "assignment fetching" are queries. What
            // remains after the deletion counts as a creation, and all three creations accept the
            // same URI, although it names an action.
            bool query = stage.ends_with("fetch") || stage == "assignment fetching";
            bool fine =
                stage == "resource deletion" || (query ? body == queryAnswer : body == createdUri);
            auto result = operation.run(client());
            if (fine) {
                EXPECT_TRUE(result) << result.error().text;
            } else {
                ASSERT_FALSE(result);
                EXPECT_EQ(result.error().text,
                          "SolarWinds server returned an invalid response (during " + stage + ")");
            }
        }
    }
}

TEST_F(ClientTest, AWrongTypedMemberEmptiesOnlyItsField) {
    server().addFault(
        {{"op", "query"},
         {"status", 200},
         {"body", R"({"results":[{"AlertID":"12"},{"AlertID":12},{"AlertID":3.5}]})"}});
    auto alerts = client().GetAlerts();
    ASSERT_TRUE(alerts);
    ASSERT_EQ(alerts->Results.size(), 3u);
    // The text "12" is not converted and 3.5 is not cut down to 3. Both fields become 0, while the
    // rows stay in place and the good row between them keeps its 12.
    EXPECT_EQ(alerts->Results[0].AlertID, 0);
    EXPECT_EQ(alerts->Results[1].AlertID, 12);
    EXPECT_EQ(alerts->Results[2].AlertID, 0);
}

struct CreatedCase {
    const char* body;
    std::optional<std::int64_t> id;  // nothing: the answer is refused with `error`
    // Stays null in the cases that give an id, where it is not read.
    const char* error = nullptr;
};

TEST_F(ClientTest, NewActionIdIsReadAfterActionIdMarkerOfTheCreatedUri) {
    constexpr const char* kParse =
        "Error parsing response from SolarWinds server (during action creation)";
    constexpr const char* kInvalid =
        "SolarWinds server returned an invalid response (during action creation)";
    // The id is the text after the first marker, up to a second marker or the end:
    // "ActionID=12ActionID=99" gives 12. That text must be a number as a whole, so "57x" fails,
    // and "5xActionID=6" fails instead of falling back to 6. A negative id is accepted, and the
    // scheme may be in capitals. Without its JSON quotes, even a correct URI is invalid.
    for (const auto& c : std::vector<CreatedCase>{
             {R"("swis:\/\/SolarWinds-Orion\/Orion\/Orion.Actions\/ActionID=57")", 57},
             {R"("swis://h/Orion/Orion.Actions/ActionID=12ActionID=99")", 12},
             {R"("SWIS://h/Orion/Orion.Actions/ActionID=-3")", -3},
             {R"("swis:\/\/SolarWinds-Orion\/Orion\/Orion.Actions\/ActionID=57x")", {}, kParse},
             {R"("swis:\/\/SolarWinds-Orion\/Orion\/Orion.Actions\/ID=57")", {}, kParse},
             {R"("swis://h/ActionID=5xActionID=6")", {}, kParse},
             {R"("ActionID=57")", {}, kInvalid},
             {"swis://SolarWinds-Orion/Orion/Orion.Actions/ActionID=57", {}, kInvalid},
             {R"({"Uri":"swis://h/Orion/Orion.Actions/ActionID=57"})", {}, kInvalid},
             {"null", {}, kInvalid},
             {"", {}, kInvalid},
         }) {
        SCOPED_TRACE(c.body);
        server().clearFaults();
        server().addFault({{"op", "create:Orion.Actions"}, {"status", 200}, {"body", c.body}});
        auto id = client().CreateAction("Send to Orvella - Trigger");
        if (c.id) {
            ASSERT_TRUE(id) << id.error().text;
            EXPECT_EQ(*id, *c.id);
        } else {
            ASSERT_FALSE(id);
            EXPECT_EQ(id.error().text, c.error);
        }
    }
}

TEST_F(ClientTest, CreationsLogTheirDebugLineAndFailuresLogTheCauseWithoutSecrets) {
    SolarWindsServer account = admin();
    // A wrong password makes the server answer 401, so both creations fail and log a cause at a
    // point where the account's data is at hand.
    account.Password = "hunter2-secret";
    auto sw = client(account);
    ::testing::internal::CaptureStdout();
    (void)sw.CreateAction("Send to Orvella - Reset");
    (void)sw.CreateActionAssignment(-5, 2, false);
    std::string out = ::testing::internal::GetCapturedStdout();
    // The debug lines must be there although both requests fail.
    EXPECT_NE(
        out.find("debug: Creating action 'Send to Orvella - Reset'... filename='actions.cpp'"),
        std::string::npos)
        << out;
    EXPECT_NE(out.find("debug: Create action assignment -5 => 2..."), std::string::npos) << out;
    EXPECT_NE(out.find("HTTP status 401"), std::string::npos) << out;
    EXPECT_EQ(out.find("hunter2"), std::string::npos) << out;
    // The encoded header would give the password away as surely as the plain text, so its absence
    // is checked as well.
    EXPECT_EQ(out.find(detail::BasicAuthorization(account.Username, account.Password)),
              std::string::npos);
}

}  // namespace
}  // namespace orvella::solarwinds
