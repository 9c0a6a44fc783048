// The install workflow against the stand-in server.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "installer/workflows.h"
#include "workflow_fixture.h"

namespace orvella::installer {
namespace {

using nlohmann::json;

// The action must have the member: reading a missing key of a const JSON object is undefined in
// nlohmann.
std::int64_t idOf(const json& action) {
    return action["ActionID"].get<std::int64_t>();
}

// The assignments expected of an action that covers all alerts: ids from 1 up without gaps, in
// ascending order. With "Reset" and 3 it gives (1, Reset), (2, Reset), (3, Reset).
std::vector<std::pair<std::int64_t, std::string>> everyAlertIn(const char* category, int alerts) {
    std::vector<std::pair<std::int64_t, std::string>> rows;
    for (int id = 1; id <= alerts; ++id) rows.emplace_back(id, category);
    return rows;
}

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class InstallTest : public WorkflowTest {};

TEST_F(InstallTest, CreatesBothActionsWithTheirPropertiesAndAssignsThemEverywhere) {
    ASSERT_TRUE(Install(sw_, ov_));
    auto trigger = actionsTitled(kTrigger);
    auto reset = actionsTitled(kReset);
    // The sizes are asserted before the first elements are read below; going on with an empty list
    // would index past its end.
    ASSERT_EQ(trigger.size(), 1u);
    ASSERT_EQ(reset.size(), 1u);
    for (const auto& [action, isReset] :
         {std::pair{trigger[0], false}, std::pair{reset[0], true}}) {
        SCOPED_TRACE(isReset ? "reset" : "trigger");
        EXPECT_EQ(propertiesOf(idOf(action)),
                  storedProperties(kAppKey, isReset ? kResetUrl : kTriggerUrl, isReset));
        EXPECT_EQ(assignmentsOf(idOf(action)),
                  everyAlertIn(isReset ? "Reset" : "Trigger", kAlerts));
    }
    // The body travels escaped exactly once: the creation request, read as JSON, carries it.
    int seen = 0;
    for (const auto& request : server().requests()) {
        if (!request["target"].get<std::string>().ends_with("/Create/Orion.ActionsProperties")) {
            continue;
        }
        // This parse takes off the encoding of the request itself. What is left must equal the
        // text the server is expected to store; a body escaped twice would still carry extra
        // backslashes here.
        json body = json::parse(request["body"].get<std::string>());
        if (body["PropertyName"] == "HttpRequestBody" && body["ActionID"] == idOf(trigger[0])) {
            EXPECT_EQ(body["PropertyValue"], storedBody(kAppKey, false));
            ++seen;
        }
    }
    // Without this count the test would also pass if no request had matched and nothing had been
    // compared.
    EXPECT_EQ(seen, 1);
}

TEST_F(InstallTest, SecondInstallFindsBothActionsAndSendsNoCreation) {
    ASSERT_TRUE(Install(sw_, ov_));
    // Forgets the first install's requests, so the counts below belong to the second one alone.
    server().clearRequests();
    ASSERT_TRUE(Install(sw_, ov_));
    EXPECT_EQ(countCreations("Orion.Actions") + countCreations("Orion.ActionsProperties") +
                  countCreations("Orion.ActionsAssignments"),
              0);
    // Per action a first look and the look after writing: the action, its properties and its
    // assignments, each time.
    EXPECT_EQ(countQueries("Orion.AlertConfigurations"), 1);
    EXPECT_EQ(countQueries("Orion.Actions"), 4);
    EXPECT_EQ(countQueries("Orion.ActionsProperties"), 4);
    EXPECT_EQ(countQueries("Orion.ActionsAssignments"), 4);
    // One alert query and three times four queries make 13, which leaves no room for a request of
    // another kind.
    EXPECT_EQ(server().requests().size(), 13u);
}

TEST_F(InstallTest, NoAlertDefinitionsStillMakesTheActionsAndQueriesAssignments) {
    server().reset(0);
    ASSERT_TRUE(Install(sw_, ov_));
    EXPECT_EQ(actionsTitled(kTrigger).size(), 1u);
    EXPECT_EQ(actionsTitled(kReset).size(), 1u);
    // Two actions with six properties each: the actions are completed even though there is nothing
    // to assign them to.
    EXPECT_EQ(server().state()["properties"].size(), 12u);
    EXPECT_TRUE(server().state()["assignments"].empty());
    // Once before assigning and once in the look after writing, per action.
    EXPECT_EQ(countQueries("Orion.ActionsAssignments"), 4);
}

// The alert query is the first request of an install, so the single request counted at the end
// shows that the failure stopped the run before any action was looked up or created.
TEST_F(InstallTest, FailedAlertFetchIsLoggedAndReturnedWithNothingElseRequested) {
    server().addFault({{"op", "query:Orion.AlertConfigurations"}, {"status", 500}});
    ::testing::internal::CaptureStdout();
    auto installed = Install(sw_, ov_);
    // The capture ends before the first assertion: an ASSERT that left the test earlier would
    // leave standard output captured.
    std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().text,
              "SolarWinds server returned an invalid response (during alert fetch)");
    EXPECT_NE(out.find("debug: Installing solarwinds integration..."), std::string::npos) << out;
    EXPECT_NE(out.find("error: SolarWinds server returned an invalid response (during alert fetch) "
                       "filename='install.cpp'"),
              std::string::npos)
        << out;
    EXPECT_EQ(server().requests().size(), 1u);
}

// A failed first lookup counts as no action found, so each action is created again; the look
// after writing finds the older one, keeps it and removes the new twin. When that look fails too,
// the install cannot tell and says so.
TEST_F(InstallTest, FailedTitleLookupCreatesATwinThatTheLookAfterWritingRemoves) {
    ASSERT_TRUE(Install(sw_, ov_));
    std::int64_t trigger = idOf(actionsTitled(kTrigger)[0]);
    std::int64_t reset = idOf(actionsTitled(kReset)[0]);
    // Two failures, one for the first lookup of each action. The lookups after that are answered
    // again, so the look after writing can see both twins.
    server().addFault({{"op", "query:Orion.Actions"}, {"status", 500}, {"times", 2}});
    ASSERT_TRUE(Install(sw_, ov_));
    // Counted over both runs, as the requests were not cleared: two creations by the first install
    // and two by the second.
    EXPECT_EQ(countCreations("Orion.Actions"), 4);
    ASSERT_EQ(actionsTitled(kTrigger).size(), 1u);
    ASSERT_EQ(actionsTitled(kReset).size(), 1u);
    // The ids are those of the first install, so it is the new action that was removed and not the
    // one already in use.
    EXPECT_EQ(idOf(actionsTitled(kTrigger)[0]), trigger);
    EXPECT_EQ(idOf(actionsTitled(kReset)[0]), reset);
    EXPECT_EQ(assignmentsOf(trigger), everyAlertIn("Trigger", kAlerts));

    // With no "times" the fault does not wear off, so the look after writing fails as well as the
    // first lookup.
    server().addFault({{"op", "query:Orion.Actions"}, {"status", 500}});
    auto installed = Install(sw_, ov_);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().text,
              "SolarWinds server returned an invalid response (during action fetch)");
}

// A failed lookup alone does not end the install, which goes on to create the action. The error
// therefore names the creation, and its text is the one for a server that gives no answer, not the
// one for an invalid response.
TEST_F(InstallTest, TitleLookupWithoutAnswerLeadsToACreationThatReportsTheFailure) {
    server().addFault({{"op", "query:Orion.Actions"}, {"drop", true}});
    server().addFault({{"op", "create:Orion.Actions"}, {"drop", true}});
    auto installed = Install(sw_, ov_);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().text, "Cannot reach SolarWinds server (during action creation)");
}

TEST_F(InstallTest, ActionsSharingATitleTheOldestStaysAndTheOthersGo) {
    // The lowest id counts as the oldest. Id 9 comes first in the list and holds the one
    // assignment, yet 5 stays, so neither position nor assignments decide.
    auto state = stateWithActions({{9, kTrigger}, {5, kTrigger}, {12, kTrigger}, {7, kReset}});
    addAssignment(state, 1, 9, 1, "Trigger");
    server().putState(state);
    WorkflowSummary summary;
    ASSERT_TRUE(Install(sw_, ov_, {}, summary));
    ASSERT_EQ(actionsTitled(kTrigger).size(), 1u);
    EXPECT_EQ(idOf(actionsTitled(kTrigger)[0]), 5);
    EXPECT_EQ(assignmentsOf(5), everyAlertIn("Trigger", kAlerts));
    EXPECT_TRUE(assignmentsOf(9).empty());  // went with its action, not moved
    EXPECT_EQ(assignmentsOf(7), everyAlertIn("Reset", kAlerts));
    EXPECT_EQ(countCreations("Orion.Actions"), 0);
    // Actions 9 and 12. The two repaired ones are 5 and 7, the actions that stay.
    EXPECT_EQ(summary.actionsRemoved, 2u);
    EXPECT_EQ(summary.actionsRepaired, 2u);  // both had no properties
}

TEST_F(InstallTest, FoundUriWithoutAWholeNumberIsAParseError) {
    // Three ways to miss: the id is not the last segment, the key is not ActionID, and there are
    // no digits after the equals sign. Each must fail as a parse error and not pass for "no action
    // found", which would create a second action.
    for (const char* uri : {"swis://SolarWinds-Orion/Orion/Orion.Actions/ActionID=5/Properties",
                            "swis://SolarWinds-Orion/Orion/Orion.Actions/ID=5",
                            "swis://SolarWinds-Orion/Orion/Orion.Actions/ActionID="}) {
        // The cases share one server, so the fault and the requests of the case before must go
        // first.
        server().clearFaults();
        server().clearRequests();
        json rows = {{"results", {{{"Uri", uri}}}}};
        server().addFault({{"op", "query:Orion.Actions"}, {"status", 200}, {"body", rows.dump()}});
        auto installed = Install(sw_, ov_);
        ASSERT_FALSE(installed) << uri;
        EXPECT_EQ(installed.error().text, "Error parsing response from SolarWinds server") << uri;
        EXPECT_EQ(countCreations("Orion.Actions") + countCreations("Orion.ActionsProperties") +
                      countCreations("Orion.ActionsAssignments"),
                  0)
            << uri;
        EXPECT_EQ(countQueries("Orion.ActionsAssignments"), 0) << uri;
    }
}

TEST_F(InstallTest, FailedPropertyIsReturnedAndASecondInstallCompletesTheAction) {
    // The reset action is complete; the trigger action's third property fails.
    auto state = stateWithActions({{1, kReset}});
    addProperties(state, 1, true);
    server().putState(state);
    // Lets two property creations through and fails the third. As the reset action already has its
    // properties, the creations counted here all belong to the trigger action, whichever action is
    // handled first.
    server().addFault(
        {{"op", "create:Orion.ActionsProperties"}, {"status", 500}, {"after", 2}, {"times", 1}});
    ::testing::internal::CaptureStdout();
    auto first = Install(sw_, ov_);
    std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error().text,
              "SolarWinds server returned an invalid response (during action property creation)");
    EXPECT_NE(out.find("error: SolarWinds server returned an invalid response (during action "
                       "property creation) filename='action_step.cpp'"),
              std::string::npos)
        << out;
    auto trigger = actionsTitled(kTrigger);
    ASSERT_EQ(trigger.size(), 1u);
    std::int64_t id = idOf(trigger[0]);
    // The two properties made before the failure stay on the server, and the action gets no
    // assignments, because those wait until its properties are complete. The reset action is still
    // assigned to all alerts.
    EXPECT_EQ(propertiesOf(id).size(), 2u);
    EXPECT_TRUE(assignmentsOf(id).empty());
    EXPECT_EQ(assignmentsOf(1), everyAlertIn("Reset", kAlerts));

    // A fixed value that is not this tool's carries no setting of the user: it is written back.
    json changed = server().state();
    // Changes one of the two properties already there, so the second install has both a wrong
    // value to rewrite and missing ones to add.
    for (auto& property : changed["properties"]) {
        if (property["ActionID"] == id && property["PropertyName"] == "executionRepeatTimeSpan") {
            property["PropertyValue"] = "15";
        }
    }
    server().putState(changed);
    server().clearRequests();
    ASSERT_TRUE(Install(sw_, ov_));
    auto properties = propertiesOf(id);
    std::vector<std::string> names;
    for (const auto& [name, value] : properties) names.push_back(name);
    // The two properties kept come first and the four created follow, which together is the order
    // of a fresh install.
    ASSERT_EQ(names, (std::vector<std::string>{"executionIfAknowledge", "executionRepeatTimeSpan",
                                               "HttpRequestBody", "ContentType",
                                               "HttpRequestMethod", "HttpRequestUrl"}));
    EXPECT_EQ(properties[1].second, "0");
    EXPECT_EQ(properties[2].second, storedBody(kAppKey, false));
    // Six less the two already there. The changed value is updated in place and so does not count
    // as a creation.
    EXPECT_EQ(countCreations("Orion.ActionsProperties"), 4);
    EXPECT_EQ(countCreations("Orion.Actions"), 0);
    EXPECT_EQ(assignmentsOf(id), everyAlertIn("Trigger", kAlerts));
    EXPECT_EQ(propertiesOf(1).size(), 6u);  // the complete action is left alone
}

// Without its properties an action found cannot be checked: the install stops before writing.
TEST_F(InstallTest, FailedPropertyQueryFailsBeforeAnyWrite) {
    server().putState(stateWithActions({{1, kTrigger}, {2, kReset}}));
    // The actions are found but their properties cannot be read.
    server().addFault({{"op", "query:Orion.ActionsProperties"}, {"status", 500}});
    auto installed = Install(sw_, ov_);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().text,
              "SolarWinds server returned an invalid response (during action property fetch)");
    // Queries go out as GET, so a request with another method would be a write.
    for (const auto& line : requestLines()) EXPECT_TRUE(line.starts_with("GET ")) << line;
}

TEST_F(InstallTest, OnlyExactCategoryMatchesCountAsAssigned) {
    auto state = stateWithActions({{1, kTrigger}, {2, kReset}});
    // Both actions get their full properties, so assignments are all that is left to create.
    addProperties(state, 1, false);
    addProperties(state, 2, true);
    addAssignment(state, 1, 1, 1, "Reset");    // other category only
    addAssignment(state, 2, 1, 2, "trigger");  // differs in letter case
    addAssignment(state, 3, 1, 3, "Trigger");
    addAssignment(state, 4, 2, 1, "Reset");
    addAssignment(state, 5, 2, 2, "Reset");
    addAssignment(state, 6, 2, 3, "Reset");
    server().putState(state);
    ASSERT_TRUE(Install(sw_, ov_));
    // Assignment requests can run side by side, so their order is not fixed. A multiset ignores
    // the order but still shows an assignment created twice, which a set would hide.
    std::multiset<std::string> created;
    for (const auto& request : server().requests()) {
        if (request["target"].get<std::string>().ends_with("/Create/Orion.ActionsAssignments")) {
            json body = json::parse(request["body"].get<std::string>());
            created.insert(std::to_string(body["ActionID"].get<int>()) + ":" +
                           std::to_string(body["ParentID"].get<int>()) + ":" +
                           body["CategoryType"].get<std::string>());
        }
    }
    // Alert 1 has just a Reset row for the trigger action, and alert 2 has the category in lower
    // case; neither counts. Alert 3 matches exactly and gets no second assignment, nor does the
    // reset action.
    EXPECT_EQ(created, (std::multiset<std::string>{"1:1:Trigger", "1:2:Trigger"}));
}

TEST_F(InstallTest, FailedAssignmentQueryHasItsOwnTextAndNoFurtherRequest) {
    server().addFault({{"op", "query:Orion.ActionsAssignments"}, {"status", 500}});
    ::testing::internal::CaptureStdout();
    auto installed = Install(sw_, ov_);
    std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().text, "Could not fetch action assignments from SolarWinds server");
    EXPECT_NE(out.find("error: Could not fetch action assignments from SolarWinds server"),
              std::string::npos);
    // Without the list the install cannot know which assignments are missing, so it creates none
    // and does not risk doubling those already there.
    EXPECT_EQ(countCreations("Orion.ActionsAssignments"), 0);
}

TEST_F(InstallTest, SevenFailingAssignmentsEachGetTheirRequestAndTheFirstFailureWins) {
    server().reset(7);
    // Only the trigger action lacks its assignments.
    auto state = stateWithActions({{1, kTrigger}, {2, kReset}});
    addProperties(state, 1, false);
    addProperties(state, 2, true);
    for (int alert = 1; alert <= 7; ++alert) addAssignment(state, alert, 2, alert, "Reset");
    server().putState(state);
    // The first assignment request fails at once; every later one is dropped after a while.
    server().addFault({{"op", "create:Orion.ActionsAssignments"}, {"status", 500}, {"times", 1}});
    // Takes over after the first request. The delay of 300 ms makes these failures arrive later
    // than the immediate 500, so it is clear which one is first.
    server().addFault({{"op", "create:Orion.ActionsAssignments"},
                       {"after", 1},
                       {"delay_ms", 300},
                       {"drop", true}});
    auto installed = Install(sw_, ov_);
    ASSERT_FALSE(installed);
    // This is the text for the status 500; a dropped request would have given the one about a
    // server that cannot be reached.
    EXPECT_EQ(installed.error().text,
              "SolarWinds server returned an invalid response (during action assignment)");
    // A set of bodies, so a request sent again with the same body counts once. Seven different
    // bodies mean that each alert had its request in spite of the early failure.
    std::set<std::string> requested;
    for (const auto& request : server().requests()) {
        if (request["target"].get<std::string>().ends_with("/Create/Orion.ActionsAssignments")) {
            requested.insert(request["body"].get<std::string>());
        }
    }
    EXPECT_EQ(requested.size(), 7u);
    EXPECT_TRUE(assignmentsOf(1).empty());
}

TEST_F(InstallTest, OneActionFailingLeavesTheOtherInstalled) {
    // Fails one creation, whichever of the two actions asks first. The test does not presume which
    // that is and reads the title of the action that is left.
    server().addFault({{"op", "create:Orion.Actions"}, {"status", 500}, {"times", 1}});
    auto installed = Install(sw_, ov_);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().text,
              "SolarWinds server returned an invalid response (during action creation)");
    auto actions = server().state()["actions"];
    ASSERT_EQ(actions.size(), 1u);
    std::int64_t id = idOf(actions[0]);
    bool reset = actions[0]["Title"] == kReset;
    // The other action is finished in full, with its properties and assignments, although the
    // install as a whole reports a failure.
    EXPECT_EQ(propertiesOf(id).size(), 6u);
    EXPECT_EQ(assignmentsOf(id), everyAlertIn(reset ? "Reset" : "Trigger", kAlerts));
}

TEST_F(InstallTest, TriggerAndResetIdLinesAreLogged) {
    // The two ids are given beforehand and differ, so each log line can be tied to its own action
    // and a mix-up of the two would show.
    server().putState(stateWithActions({{41, kTrigger}, {42, kReset}}));
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(Install(sw_, ov_));
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("debug: Trigger Action ID: 41 filename='install.cpp'"), std::string::npos)
        << out;
    EXPECT_NE(out.find("debug: Reset Action ID: 42 filename='install.cpp'"), std::string::npos)
        << out;
}

}  // namespace
}  // namespace orvella::installer
