/*
 * Drives SwisState directly, with no server in between: seeded alerts, SWQL queries, alert
 * history, instances addressed by URI, concurrent creation, and dumping and loading. A query text
 * goes through ParseSwql and then Query, usually by way of run, which hands back only the results
 * array. Each test builds its own state, so ids start afresh and an expected ActionID of 1 or 2
 * depends on the order of the createAction calls in that test. Refusals are checked by their
 * FailureKind, which tells a bad query, a bad request, an unknown entity and an unknown URI apart.
 */
#include <gtest/gtest.h>

#include <latch>
#include <set>
#include <thread>

#include "swis-server/alert_history.h"
#include "swis-server/swis_state.h"

namespace orvella::swis {
namespace {

// A failed parse or query is reported without stopping the test, and the result is then a null
// json. Its size is 0, so a test that expects no rows relies on the checks in here to tell an
// empty answer from a failure.
json run(const SwisState& state, const std::string& text, const json& parameters = json::object()) {
    auto query = ParseSwql(text);
    EXPECT_TRUE(query) << text;
    if (!query) return {};
    auto answer = state.Query(*query, parameters);
    EXPECT_TRUE(answer) << text << ": " << (answer ? "" : answer.error().message);
    return answer ? (*answer)["results"] : json();
}

// Several callers ignore the returned URI and count on the numbering instead: the first action of
// a fresh state gets ActionID 1, the next one 2. A failed creation gives an empty string after
// reporting the failure.
std::string createAction(SwisState& state, const std::string& title) {
    auto uri = state.Create("Orion.Actions", {{"ActionTypeID", "SendHttpRequest"},
                                              {"Title", title},
                                              {"Description", "d"},
                                              {"Enabled", true},
                                              {"SortOrder", 0}});
    EXPECT_TRUE(uri);
    return uri ? *uri : "";
}

TEST(SwisState, SeedsAlertDefinitionsNumberedFromOne) {
    SwisState state(5);
    json rows = run(state, "SELECT AlertID FROM Orion.AlertConfigurations");
    // Whole arrays are compared, so the order of the rows and the absence of other columns are
    // checked as well.
    EXPECT_EQ(
        rows,
        json::parse(R"([{"AlertID":1},{"AlertID":2},{"AlertID":3},{"AlertID":4},{"AlertID":5}])"));
    json full = run(state, "SELECT * FROM Orion.AlertConfigurations WHERE AlertID = 3");
    ASSERT_EQ(full.size(), 1u);
    // Indexing a non-const json object with a missing key inserts null, so a column left out of
    // SELECT * fails here just as a null one does.
    for (const char* column : {"Name", "Severity", "AlertMessage", "ObjectType", "Enabled"})
        EXPECT_FALSE(full[0][column].is_null()) << column;
}

TEST(SwisState, ResultRowsAreKeyedAsTheQuerySpelledTheColumns) {
    SwisState state(2);
    createAction(state, "Send to Orvella - Trigger");
    // The entity, the columns and the compared text all differ in letter case from what was
    // stored, and the row must still match. Only the keys follow the query's spelling; the title
    // comes back in its stored case, and the URI spells the entity Orion.Actions.
    json rows = run(
        state, "select uri, TITLE from orion.actions where title = 'SEND TO ORVELLA - TRIGGER'");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["uri"], "swis://SOLARWINDS-ORION/Orion/Orion.Actions/ActionID=1");
    EXPECT_EQ(rows[0]["TITLE"], "Send to Orvella - Trigger");
}

TEST(SwisState, WhereComparesNumbersTextAndParameters) {
    SwisState state(0);
    createAction(state, "A");
    createAction(state, "B");
    EXPECT_EQ(run(state, "SELECT Title FROM Orion.Actions WHERE ActionID = 2").size(), 1u);
    // A quoted number still matches a numeric column.
    EXPECT_EQ(run(state, "SELECT Title FROM Orion.Actions WHERE ActionID = '2'").size(), 1u);
    EXPECT_EQ(
        run(state, "SELECT Title FROM Orion.Actions WHERE ActionID = @id", {{"id", 2}})[0]["Title"],
        "B");
    // The parameter "a" finds the title "A", so parameters ignore letter case just as literals do.
    EXPECT_EQ(run(state, "SELECT Title FROM Orion.Actions WHERE Title = @t AND ActionID = 1",
                  {{"t", "a"}})
                  .size(),
              1u);
    // Each condition holds for one row, but not the same one: A has id 1 and B has id 2. Joined by
    // AND they leave nothing.
    EXPECT_EQ(
        run(state, "SELECT Title FROM Orion.Actions WHERE Title = 'A' AND ActionID = 2").size(),
        0u);
    // Enabled was stored as the boolean true, which has to compare equal to 1 for both rows to be
    // found.
    EXPECT_EQ(run(state, "SELECT Title FROM Orion.Actions WHERE Enabled = 1").size(), 2u);
}

TEST(SwisState, QueryFailuresSayWhichKind) {
    SwisState state(1);
    struct Case {
        const char* text;
        json parameters;
        FailureKind kind;
    };
    // These texts all parse, since only their form matters to ParseSwql, and it is Query that
    // refuses them. The state holds no actions, so an unknown column, an unbound parameter or an
    // unknown function must be reported even when there is no row to evaluate it on.
    for (const auto& c : std::vector<Case>{
             {"SELECT Uri FROM Orion.Nothing", json::object(), FailureKind::UnknownEntity},
             {"SELECT Nope FROM Orion.Actions", json::object(), FailureKind::BadQuery},
             {"SELECT Uri FROM Orion.Actions WHERE Nope = 1", json::object(),
              FailureKind::BadQuery},
             {"SELECT Uri FROM Orion.Actions WHERE Title = @missing", json::object(),
              FailureKind::BadQuery},
             {"SELECT NOW() FROM Orion.Actions", json::object(), FailureKind::BadQuery},
         }) {
        auto answer = state.Query(*ParseSwql(c.text), c.parameters);
        ASSERT_FALSE(answer) << c.text;
        EXPECT_EQ(answer.error().kind, c.kind) << c.text;
    }
    auto unknown = state.Query(*ParseSwql("SELECT Uri FROM Orion.Nothing"), json::object());
    EXPECT_EQ(unknown.error().message, "Source entity [Orion.Nothing] not found in catalog");
}

// The history a test server holds: action 1 succeeded 10 minutes ago, failed 5 minutes ago and
// succeeded two days ago; action 2 succeeded an hour ago.
void addHistory(SwisState& state) {
    // Ages count back from the ServerNow() given here, so rows grow slightly older before a query
    // runs, and the time windows in the tests leave room for that. The last entry's count of 3
    // stands for three rows, which makes six in all and accounts for the id 6 expected below.
    auto events = HistoryFromJson(json::parse(R"([
        {"ActionID": 1, "EventType": 6, "SecondsAgo": 600, "Message": "sent"},
        {"ActionID": 1, "EventType": 5, "SecondsAgo": 300, "Message": "HTTP 401"},
        {"ActionID": 1, "EventType": 6, "SecondsAgo": 172800, "Message": "old"},
        {"ActionID": 2, "EventType": 6, "SecondsAgo": 3600, "Message": "sent", "count": 3}
    ])"),
                                  ServerNow());
    EXPECT_TRUE(events);
    state.RecordHistory(*events);
}

TEST(SwisState, AlertHistoryAnswersWindowsAggregatesAndOrder) {
    SwisState state(0);
    addHistory(state);
    struct Case {
        const char* text;
        json expected;
    };
    // The 24-hour window drops the row of action 1 that is 172800 seconds old, while three days
    // (259200 seconds) keep it and count 3. A window of 420 seconds falls between the ages 300 and
    // 600, leaving only the HTTP 401 row. TOP applies after sorting, so the newest row wins. An
    // aggregate without GROUP BY gives one row even when nothing matches: a count of 0 and a null
    // maximum.
    for (const auto& c : std::vector<Case>{
             {"SELECT ActionID, EventType, COUNT(AlertHistoryID) AS Runs FROM Orion.AlertHistory "
              "WHERE TimeStamp >= ADDHOUR(-24, GETUTCDATE()) GROUP BY ActionID, EventType",
              json::parse(R"([{"ActionID":1,"EventType":5,"Runs":1},
                              {"ActionID":1,"EventType":6,"Runs":1},
                              {"ActionID":2,"EventType":6,"Runs":3}])")},
             {"SELECT COUNT(*) AS n FROM Orion.AlertHistory WHERE ActionID = 1 AND "
              "TimeStamp > ADDDAY(-3, GETUTCDATE())",
              json::parse(R"([{"n":3}])")},
             {"SELECT Message FROM Orion.AlertHistory WHERE TimeStamp >= "
              "ADDSECOND(-420, GETUTCDATE())",
              json::parse(R"([{"Message":"HTTP 401"}])")},
             {"SELECT TOP 1 EventType, Message FROM Orion.AlertHistory WHERE ActionID = 1 "
              "AND EventType IN (5, 6) ORDER BY TimeStamp DESC, AlertHistoryID DESC",
              json::parse(R"([{"EventType":5,"Message":"HTTP 401"}])")},
             {"SELECT TOP 2 AlertHistoryID AS id FROM Orion.AlertHistory WHERE EventType <> 5 "
              "ORDER BY id DESC",
              json::parse(R"([{"id":6},{"id":5}])")},
             {"SELECT COUNT(AlertHistoryID) AS Runs, MAX(TimeStamp) AS Latest "
              "FROM Orion.AlertHistory WHERE ActionID = 9",
              json::parse(R"([{"Runs":0,"Latest":null}])")},
             {"SELECT ActionID, MIN(Message) AS First FROM Orion.AlertHistory "
              "WHERE ActionID <= 1 GROUP BY ActionID",
              json::parse(R"([{"ActionID":1,"First":"HTTP 401"}])")},
         }) {
        // Row order counts here too: the first case expects event type 5 before 6, although its
        // query has no ORDER BY and the history lists 6 first.
        EXPECT_EQ(run(state, c.text), c.expected) << c.text;
    }
    // The latest success of each action, and the window's start, are the server's times.
    json latest = run(state,
                      "SELECT ActionID, MAX(TimeStamp) AS Latest, ADDHOUR(-24, GETUTCDATE()) AS "
                      "Since FROM Orion.AlertHistory WHERE EventType = 6 GROUP BY ActionID");
    ASSERT_EQ(latest.size(), 2u);
    auto now = ServerNow();
    // SwqlTime counts in microseconds, hence the division to get whole seconds. The tolerance of 5
    // below absorbs the time that passes between recording, querying and taking now.
    auto ago = [&](const json& time) { return (now - SwqlTime(time).value()) / 1'000'000; };
    // Action 1 succeeded 600 and 172800 seconds ago; the maximum must pick the more recent.
    EXPECT_NEAR(ago(latest[0]["Latest"]), 600, 5);
    EXPECT_NEAR(ago(latest[1]["Latest"]), 3600, 5);
    // Since is neither grouped nor aggregated, but it depends on no column, so a grouped query may
    // select it. 24 hours are 86400 seconds.
    EXPECT_NEAR(ago(latest[0]["Since"]), 86400, 5);
}

TEST(SwisState, HistoryQueriesSWQLWouldRefuse) {
    SwisState state(0);
    addHistory(state);
    // Parsing succeeds for each of these and Query must refuse: a selected column that is not
    // grouped, an aggregate in WHERE, a function it does not offer, a call with an argument too
    // few, and an ordering by an unknown column. In the last one a group of ActionID can hold
    // several messages, so there is no single value to order by.
    for (const char* text : {
             "SELECT ActionID, Message, COUNT(*) AS n FROM Orion.AlertHistory GROUP BY ActionID",
             "SELECT Message FROM Orion.AlertHistory WHERE COUNT(*) > 1",
             "SELECT ADDMINUTE(-30, GETUTCDATE()) AS t FROM Orion.AlertHistory",
             "SELECT ADDHOUR(-1) AS t FROM Orion.AlertHistory",
             "SELECT Message FROM Orion.AlertHistory ORDER BY Nope",
             "SELECT ActionID, COUNT(*) AS n FROM Orion.AlertHistory GROUP BY ActionID "
             "ORDER BY Message",
         }) {
        auto answer = state.Query(*ParseSwql(text), json::object());
        ASSERT_FALSE(answer) << text;
        EXPECT_EQ(answer.error().kind, FailureKind::BadQuery) << text;
    }
}

TEST(SwisState, CreateReadUpdateAndDeleteByUri) {
    SwisState state(1);
    std::string uri = createAction(state, "T");
    auto read = state.Read(uri);
    ASSERT_TRUE(read);
    EXPECT_EQ((*read)["Title"], "T");
    // Uri and InstanceType were not among the columns given to Create; Read adds them.
    EXPECT_EQ((*read)["Uri"], uri);
    EXPECT_EQ((*read)["InstanceType"], "Orion.Actions");
    ASSERT_TRUE(state.Update(uri, {{"Title", "U"}, {"Enabled", false}}));
    EXPECT_EQ((*state.Read(uri))["Title"], "U");
    EXPECT_EQ((*state.Read(uri))["Enabled"], false);
    ASSERT_TRUE(state.Delete(uri));
    // Once deleted, the URI names nothing, and a second Delete fails the same way as a Read
    // instead of passing quietly.
    EXPECT_EQ(state.Read(uri).error().kind, FailureKind::UnknownUri);
    EXPECT_EQ(state.Delete(uri).error().kind, FailureKind::UnknownUri);
}

TEST(SwisState, PropertyValueIsStoredVerbatim) {
    SwisState state(0);
    createAction(state, "T");
    // Line breaks, quotes and the ${...} macro must all come back unchanged, so the state may
    // neither trim, escape nor expand a property value.
    const std::string body = "{\n\"app_key\": \"k\",\n\"status\": \"${N=Alerting;M=Severity}\"\n}";
    auto uri = state.Create(
        "Orion.ActionsProperties",
        {{"ActionID", 1}, {"PropertyName", "HttpRequestBody"}, {"PropertyValue", body}});
    ASSERT_TRUE(uri);
    // A property has no id of its own: the action and the property name together form its key, and
    // both appear in the URI in this order.
    EXPECT_EQ(*uri,
              "swis://SOLARWINDS-ORION/Orion/Orion.ActionsProperties/"
              "ActionID=1,PropertyName=HttpRequestBody");
    EXPECT_EQ(run(state, "SELECT PropertyValue FROM Orion.ActionsProperties WHERE ActionID = 1")
                  [0]["PropertyValue"],
              body);
}

TEST(SwisState, DeletingAnActionRemovesItsPropertiesAndAssignments) {
    SwisState state(2);
    std::string keep = createAction(state, "keep");
    std::string gone = createAction(state, "gone");
    // Each action gets one property and two assignments, so there are 2 and 4 before the deletion,
    // and 1 and 2 after it.
    for (int action : {1, 2}) {
        ASSERT_TRUE(state.Create(
            "Orion.ActionsProperties",
            {{"ActionID", action}, {"PropertyName", "ContentType"}, {"PropertyValue", "x"}}));
        for (int alert : {1, 2}) {
            ASSERT_TRUE(state.Create("Orion.ActionsAssignments", {{"ActionID", action},
                                                                  {"ParentID", alert},
                                                                  {"EnvironmentType", "Alerting"},
                                                                  {"CategoryType", "Trigger"}}));
        }
    }
    ASSERT_TRUE(state.Delete(gone));
    json dump = state.Dump();
    EXPECT_EQ(dump["actions"].size(), 1u);
    ASSERT_EQ(dump["properties"].size(), 1u);
    // The counts alone would also hold if the wrong action's rows had gone, so the owner of what
    // is left is checked too.
    EXPECT_EQ(dump["properties"][0]["ActionID"], 1);
    ASSERT_EQ(dump["assignments"].size(), 2u);
    for (const auto& a : dump["assignments"]) EXPECT_EQ(a["ActionID"], 1);
    // Alerts are only referred to by assignments and outlive them.
    EXPECT_EQ(dump["alerts"].size(), 2u);
}

TEST(SwisState, CreateRejectsIncompleteOrDanglingEntities) {
    SwisState state(1);
    createAction(state, "T");
    struct Case {
        const char* entity;
        json body;
        FailureKind kind;
    };
    // Action 1 and alert 1 exist, so a body naming them fails for its one flaw, such as the
    // missing PropertyValue or the category "Sometimes". Action 9 does not exist, and neither a
    // property nor an assignment may hang from it. Alerts are a known entity that refuses this
    // creation, hence BadRequest and not UnknownEntity.
    for (const auto& c : std::vector<Case>{
             {"Orion.Nothing", json::object(), FailureKind::UnknownEntity},
             {"Orion.Actions", {{"Title", "no type"}}, FailureKind::BadRequest},
             {"Orion.Actions",
              {{"ActionTypeID", "X"}, {"Title", "t"}, {"Colour", "red"}},
              FailureKind::BadRequest},
             {"Orion.Actions", json(nullptr), FailureKind::BadRequest},
             {"Orion.ActionsProperties",
              {{"ActionID", 9}, {"PropertyName", "p"}, {"PropertyValue", "v"}},
              FailureKind::BadRequest},
             {"Orion.ActionsProperties",
              {{"ActionID", 1}, {"PropertyName", "p"}},
              FailureKind::BadRequest},
             {"Orion.ActionsAssignments",
              {{"ActionID", 9},
               {"ParentID", 1},
               {"EnvironmentType", "Alerting"},
               {"CategoryType", "Trigger"}},
              FailureKind::BadRequest},
             {"Orion.ActionsAssignments",
              {{"ActionID", 1},
               {"ParentID", 1},
               {"EnvironmentType", "Alerting"},
               {"CategoryType", "Sometimes"}},
              FailureKind::BadRequest},
             {"Orion.AlertConfigurations", {{"Name", "n"}}, FailureKind::BadRequest},
         }) {
        auto uri = state.Create(c.entity, c.body);
        ASSERT_FALSE(uri) << c.entity << " " << c.body.dump();
        EXPECT_EQ(uri.error().kind, c.kind) << c.entity << " " << c.body.dump();
    }
    // A refused creation must leave no partial row behind.
    EXPECT_EQ(state.Dump()["properties"].size(), 0u);
    EXPECT_EQ(state.Dump()["assignments"].size(), 0u);
}

TEST(SwisState, UrisNamingNoInstanceAreUnknown) {
    SwisState state(1);
    createAction(state, "T");
    // In turn: an id no action has, an id that is not a number, a column that is not the key
    // although its value matches, no key at all, another scheme, and a property addressed without
    // its PropertyName.
    for (const char* uri : {"swis://SOLARWINDS-ORION/Orion/Orion.Actions/ActionID=2",
                            "swis://SOLARWINDS-ORION/Orion/Orion.Actions/ActionID=x",
                            "swis://SOLARWINDS-ORION/Orion/Orion.Actions/Title=T",
                            "swis://SOLARWINDS-ORION/Orion/Orion.Actions",
                            "http://SOLARWINDS-ORION/Orion/Orion.Actions/ActionID=1",
                            "swis://SOLARWINDS-ORION/Orion/Orion.ActionsProperties/ActionID=1"}) {
        auto read = state.Read(uri);
        ASSERT_FALSE(read) << uri;
        EXPECT_EQ(read.error().kind, FailureKind::UnknownUri) << uri;
    }
    // The entity is judged before the key, so an unknown one gets its own kind.
    EXPECT_EQ(state.Read("swis://X/Orion/Orion.Nothing/ID=1").error().kind,
              FailureKind::UnknownEntity);
    // The system id is not used for addressing.
    EXPECT_TRUE(state.Read("swis://other-host/Orion/Orion.Actions/ActionID=1"));
}

// The server runs one thread per connection; the state is what they share.
TEST(SwisState, CreationsFromManyThreadsEachLandOnceWithTheirOwnId) {
    constexpr int kThreads = 8;
    constexpr int kEach = 500;
    SwisState state(0);
    createAction(state, "T");
    // Holds the threads back until all eight have started, so that their creations really overlap.
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    // Each thread writes only to its own set, and the vector is sized before they start, so the
    // sets need no lock.
    std::vector<std::set<std::string>> uris(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < kEach; ++i) {
                // ParentID is distinct across all threads: thread 3 at step 20 uses 3 * 500 + 20 =
                // 1520. The state has no alerts, so creation must accept a ParentID that names
                // none.
                auto uri =
                    state.Create("Orion.ActionsAssignments", {{"ActionID", 1},
                                                              {"ParentID", t * kEach + i},
                                                              {"EnvironmentType", "Alerting"},
                                                              {"CategoryType", "Trigger"}});
                if (uri) uris[t].insert(*uri);
                // Mixes ten queries per thread into the creations, so reading while others write
                // is exercised too.
                if (i % 50 == 0)
                    run(state, "SELECT ActionAssignmentID FROM Orion.ActionsAssignments");
            }
        });
    }
    for (auto& thread : threads) thread.join();
    std::set<std::string> all;
    for (const auto& mine : uris) {
        // A failed creation, or a URI handed out twice to the same thread, would leave fewer than
        // 500.
        EXPECT_EQ(mine.size(), static_cast<std::size_t>(kEach));
        all.insert(mine.begin(), mine.end());
    }
    // A URI shared between two threads would shrink the union below 4000.
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
    json rows = run(state, "SELECT ActionAssignmentID, ParentID FROM Orion.ActionsAssignments");
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kThreads * kEach));
    std::set<long long> ids, parents;
    for (const auto& row : rows) {
        ids.insert(row["ActionAssignmentID"].get<long long>());
        parents.insert(row["ParentID"].get<long long>());
    }
    // Distinct ids show that no number was reused, and distinct parents that no creation was lost
    // or stored twice.
    EXPECT_EQ(ids.size(), rows.size());
    EXPECT_EQ(parents.size(), rows.size());
}

TEST(SwisState, LoadReplacesEverythingAndNewIdsFollowTheLoadedOnes) {
    SwisState state(3);
    // The innermost pairs form an object, and the extra braces around them make an array holding
    // that one object, which is the shape Load takes for each of the four lists.
    json document = {
        {"alerts", {{{"AlertID", 40}, {"Name", "n"}}}},
        {"actions", {{{"ActionID", 7}, {"ActionTypeID", "SendHttpRequest"}, {"Title", "T"}}}},
        {"properties", {{{"ActionID", 7}, {"PropertyName", "p"}, {"PropertyValue", "v"}}}},
        {"assignments",
         {{{"ActionAssignmentID", 70},
           {"ActionID", 7},
           {"ParentID", 40},
           {"EnvironmentType", "Alerting"},
           {"CategoryType", "Reset"}}}}};
    ASSERT_TRUE(state.Load(document));
    // The three seeded alerts are gone; loading replaces and does not merge.
    EXPECT_EQ(run(state, "SELECT AlertID FROM Orion.AlertConfigurations"),
              json::parse(R"([{"AlertID":40}])"));
    // The highest loaded action is 7, so numbering goes on at 8 and cannot collide with a loaded
    // row.
    EXPECT_EQ(createAction(state, "next"),
              "swis://SOLARWINDS-ORION/Orion/Orion.Actions/ActionID=8");
    auto loadedAgain = SwisState(0);
    // What Dump writes must be accepted by Load and give the same dump again, here with a mix of
    // loaded and created rows.
    ASSERT_TRUE(loadedAgain.Load(state.Dump()));
    EXPECT_EQ(loadedAgain.Dump(), state.Dump());
    EXPECT_FALSE(state.Load({{"actions", {{{"Title", "no id"}}}}}));
    // The two are the loaded action 7 and the created action 8.
    EXPECT_EQ(state.Dump()["actions"].size(), 2u) << "a rejected document changes nothing";
}

}  // namespace
}  // namespace orvella::swis
