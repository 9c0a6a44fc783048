// What an install leaves when something else was at work on the same server: leftovers of earlier
// runs, another installer at the same moment, actions installed with other settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "installer/workflows.h"
#include "solarwinds/https_transport.h"
#include "workflow_fixture.h"

namespace orvella::installer {
namespace {

using nlohmann::json;

class Reconcile : public WorkflowTest {
  protected:
    // What the server holds must be one whole integration: one action per title, its six
    // properties once each, and one assignment per alert definition in the action's category.
    void expectOneCompleteIntegration(const std::string& appKey = kAppKey) const {
        for (bool reset : {false, true}) {
            SCOPED_TRACE(reset ? "reset" : "trigger");
            auto actions = actionsTitled(reset ? kReset : kTrigger);
            ASSERT_EQ(actions.size(), 1u);
            std::int64_t id = actions[0]["ActionID"];
            auto properties = propertiesOf(id);
            std::map<std::string, std::string> byName(properties.begin(), properties.end());
            EXPECT_EQ(properties.size(), 6u);
            EXPECT_EQ(byName["HttpRequestBody"], storedBody(appKey, reset));
            std::vector<std::pair<std::int64_t, std::string>> expected;
            for (int alert = 1; alert <= kAlerts; ++alert) {
                expected.emplace_back(alert, reset ? "Reset" : "Trigger");
            }
            EXPECT_EQ(assignmentsOf(id), expected);
        }
    }

    // The run's context for calling the steps one by one.
    struct StepRun {
        SummaryTally tally;
        WorkflowProgress progress{nullptr};
        TaskRunner runner{4};
        WorkflowRun context(const solarwinds::SolarWindsClient& client,
                            const OrvellaTarget& target) {
            return {client, target, tally, progress, runner};
        }
    };
};

TEST_F(Reconcile, LeftoversOfEarlierRunsGoAndTheOldestOfEachKindStays) {
    auto state = stateWithActions({{3, kTrigger}, {8, kTrigger}, {5, kReset}});
    addProperties(state, 3, false);
    addProperties(state, 8, false);
    addProperties(state, 5, true);
    addAssignment(state, 10, 3, 1, "Trigger");
    addAssignment(state, 11, 3, 1, "Trigger");  // twice, say from a re-sent creation
    addAssignment(state, 12, 3, 2, "Trigger");
    addAssignment(state, 13, 8, 3, "Trigger");
    addAssignment(state, 14, 3, 3, "Reset");  // another category: not a duplicate
    server().putState(state);

    WorkflowSummary summary;
    ASSERT_TRUE(Install(sw_, ov_, {}, summary));

    auto trigger = actionsTitled(kTrigger);
    ASSERT_EQ(trigger.size(), 1u);
    EXPECT_EQ(trigger[0]["ActionID"], 3);
    std::set<std::int64_t> ids;
    json left = server().state();
    for (const auto& row : left["assignments"]) {
        if (row["ActionID"] == 3) ids.insert(row["ActionAssignmentID"].get<std::int64_t>());
    }
    EXPECT_TRUE(ids.contains(10) && !ids.contains(11) && ids.contains(12) && ids.contains(14));
    EXPECT_EQ(assignmentsOf(3), (std::vector<std::pair<std::int64_t, std::string>>{
                                    {1, "Trigger"}, {2, "Trigger"}, {3, "Reset"}, {3, "Trigger"}}));
    EXPECT_EQ(summary.actionsRemoved, 1u);
    EXPECT_EQ(summary.actionsReused, 2u);
    EXPECT_EQ(summary.assignmentsRemoved, 1u);
    EXPECT_EQ(summary.assignmentsCreated, 1u + kAlerts);
    EXPECT_EQ(summary.assignmentsPresent, 2u);
}

// Another installer's action appears between this run's first look and its creation: the run's
// own action is the younger twin, so it goes, and the run carries on with the other one.
TEST_F(Reconcile, TwinMadeAfterAnOutdatedLookGivesWayToTheOlderAction) {
    StepRun late;
    auto lateRun = late.context(sw_, ov_);
    auto outdated = surveyAction(lateRun, kTriggerAction);
    ASSERT_TRUE(outdated);
    ASSERT_TRUE(outdated->actions.empty());

    ASSERT_TRUE(Install(sw_, ov_));  // the other installer
    std::int64_t first = actionsTitled(kTrigger)[0]["ActionID"];

    auto settled = settleAction(lateRun, kTriggerAction, *outdated);
    ASSERT_TRUE(settled) << settled.error().text;
    EXPECT_EQ(*settled, first);
    EXPECT_EQ(countCreations("Orion.Actions"), 3);
    expectOneCompleteIntegration();
    EXPECT_EQ(late.tally.actionsCreated, 1u);
    EXPECT_EQ(late.tally.actionsRemoved, 1u);
    EXPECT_EQ(late.tally.actionsReused, 1u);
}

// The same twin, but the other installer used another app key: the run cannot use that action.
TEST_F(Reconcile, OlderTwinWithOtherSettingsIsReportedNotUsed) {
    StepRun late;
    auto lateRun = late.context(sw_, ov_);
    auto outdated = surveyAction(lateRun, kTriggerAction);
    ASSERT_TRUE(outdated);
    auto other = ov_;
    other.AppKey = "another-key";
    ASSERT_TRUE(Install(sw_, other));

    auto settled = settleAction(lateRun, kTriggerAction, *outdated);
    ASSERT_FALSE(settled);
    EXPECT_EQ(settled.error().text,
              "Existing Orvella actions were installed with a different app key; run install "
              "--replace to replace them");
    ASSERT_EQ(actionsTitled(kTrigger).size(), 1u);
    EXPECT_EQ(propertiesOf(actionsTitled(kTrigger)[0]["ActionID"])[2].second,
              storedBody("another-key", false));
}

// Two installers completing one action at once: the server refuses the second creation of a
// property, and that refusal is no failure when the property is there.
TEST_F(Reconcile, PropertyMadeMeanwhileByAnotherInstallerIsNoFailure) {
    auto state = stateWithActions({{1, kTrigger}});
    auto all = storedProperties(kAppKey, kTriggerUrl, false);
    addProperties(state, 1, {all.begin(), all.begin() + 3});
    server().putState(state);
    StepRun run;
    auto context = run.context(sw_, ov_);
    auto survey = surveyAction(context, kTriggerAction);
    ASSERT_TRUE(survey);
    ASSERT_EQ(survey->properties.size(), 3u);

    server().reset(kAlerts);
    state = stateWithActions({{1, kTrigger}});
    addProperties(state, 1, all);  // the other installer was quicker
    server().putState(state);

    auto settled = settleAction(context, kTriggerAction, *survey);
    ASSERT_TRUE(settled) << settled.error().text;
    EXPECT_EQ(propertiesOf(1), all);
    EXPECT_EQ(countCreations("Orion.ActionsProperties"), 3);
    EXPECT_EQ(run.tally.propertiesCreated, 0u);
}

// Two whole installs started at the same moment against one server, a few rounds. Creations are
// held back by the server so that both first looks see nothing and both create; whatever the
// interleaving, both succeed and one integration remains.
TEST_F(Reconcile, TwoInstallsAtOnceLeaveOneActionPerTitleAndEachAssignmentOnce) {
    server().addFault({{"op", "create:Orion.Actions"}, {"delay_ms", 150}});
    server().addFault({{"op", "create:Orion.ActionsAssignments"}, {"delay_ms", 20}});
    int raced = 0;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        server().reset(kAlerts);
        server().clearRequests();
        Status first, second;
        std::thread other([&] { second = Install(sw_, ov_); });
        first = Install(sw_, ov_);
        other.join();
        ASSERT_TRUE(first) << first.error().text;
        ASSERT_TRUE(second) << second.error().text;
        expectOneCompleteIntegration();
        raced += countCreations("Orion.Actions") > 2;
    }
    RecordProperty("rounds_with_twin_actions", raced);
}

struct DriftCase {
    const char* name;
    std::string appKey;
    std::string token;
    std::string apiUrl;
    std::string message;
};

class Drift : public Reconcile, public ::testing::WithParamInterface<DriftCase> {};

TEST_P(Drift, ReinstallWithOtherSettingsFailsNamingThemAndWritesNothing) {
    const DriftCase& c = GetParam();
    ASSERT_TRUE(Install(sw_, ov_));
    json before = server().state();
    server().clearRequests();
    auto changed = ov_;
    changed.AppKey = c.appKey;
    changed.APIToken = c.token;
    changed.OrvellaApiUrl = c.apiUrl;

    auto installed = Install(sw_, changed);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().text, c.message);
    for (const auto& line : requestLines()) EXPECT_TRUE(line.starts_with("GET ")) << line;
    EXPECT_EQ(server().state(), before);
    for (const std::string& secret : {c.appKey, c.token}) {
        EXPECT_EQ(installed.error().text.find(secret), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, Drift,
    ::testing::Values(
        DriftCase{"AppKey", "new-key", "token-4567", "https://integrations.orvella.test/oim/",
                  "Existing Orvella actions were installed with a different app key; run install "
                  "--replace to replace them"},
        DriftCase{"TokenAndEndpoint", "app-key-0123", "new-token", "https://elsewhere.test/oim",
                  "Existing Orvella actions were installed with a different API token and API "
                  "URL; run install --replace to replace them"},
        DriftCase{"All", "k2", "t2", "https://elsewhere.test/oim",
                  "Existing Orvella actions were installed with a different app key, API token "
                  "and API URL; run install --replace to replace them"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(Reconcile, ActionWhoseBodyIsNotThisToolsIsReportedAsSuch) {
    auto state = stateWithActions({{1, kTrigger}, {2, kReset}});
    auto edited = storedProperties(kAppKey, kTriggerUrl, false);
    edited[2].second = R"({"app_key": "app-key-0123", "text": "${N=Alerting;M=AlertMessage}"})";
    addProperties(state, 1, edited);
    addProperties(state, 2, true);
    server().putState(state);
    auto installed = Install(sw_, ov_);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().text,
              "Existing Orvella actions were installed with a different request body; run "
              "install --replace to replace them");
}

TEST_F(Reconcile, ReplaceRemovesBothActionsAndInstallsAfreshWithTheNewSettings) {
    auto state = stateWithActions({{1, kTrigger}, {2, kReset}, {3, kReset}});
    addProperties(state, 1, storedProperties("old-key", "https://old.test/x?y", false));
    addProperties(state, 2, true);
    addAssignment(state, 1, 1, 1, "Trigger");
    server().putState(state);
    auto changed = ov_;
    changed.AppKey = "new-key";

    WorkflowSummary summary;
    ASSERT_TRUE(Install(sw_, changed, {.replace = true, .progress = nullptr}, summary));
    expectOneCompleteIntegration("new-key");
    for (int old : {1, 2, 3}) EXPECT_TRUE(propertiesOf(old).empty()) << old;
    EXPECT_EQ(summary.actionsRemoved, 3u);
    EXPECT_EQ(summary.actionsCreated, 2u);
    EXPECT_EQ(summary.propertiesCreated, 12u);
    EXPECT_EQ(summary.assignmentsCreated, 2u * kAlerts);
    EXPECT_EQ(summary.assignmentsPresent, 0u);
}

// The progress callback, called from many tasks at once, counts every alert definition of both
// actions once; the summary counts what was done.
TEST_F(Reconcile, ProgressCountsEveryAssignmentOnceAndTheSummaryWhatWasDone) {
    server().reset(40);
    std::mutex mutex;
    std::multiset<std::size_t> assigningDone;
    std::set<std::string> activities;
    std::set<std::size_t> totals;
    InstallOptions options;
    options.progress = [&](std::string_view activity, std::size_t done, std::size_t total) {
        std::lock_guard lock(mutex);
        activities.emplace(activity);
        if (activity == "Assigning actions") {
            assigningDone.insert(done);
            totals.insert(total);
        }
    };
    WorkflowSummary fresh;
    ASSERT_TRUE(Install(sw_, ov_, options, fresh));
    EXPECT_EQ(totals, (std::set<std::size_t>{80}));
    EXPECT_EQ(assigningDone.size(), 80u);
    EXPECT_EQ(*assigningDone.begin(), 1u);
    EXPECT_EQ(*assigningDone.rbegin(), 80u);
    EXPECT_EQ(std::set<std::size_t>(assigningDone.begin(), assigningDone.end()).size(), 80u);
    EXPECT_TRUE(activities.contains("Checking actions"));
    EXPECT_EQ(fresh.actionsCreated, 2u);
    EXPECT_EQ(fresh.propertiesCreated, 12u);
    EXPECT_EQ(fresh.assignmentsCreated, 80u);
    EXPECT_EQ(fresh.actionsRemoved + fresh.assignmentsRemoved + fresh.propertiesRemoved, 0u);

    WorkflowSummary again;
    ASSERT_TRUE(Install(sw_, ov_, {}, again));
    EXPECT_EQ(again, (WorkflowSummary{
                         .actionsReused = 2, .assignmentsPresent = 80, .elapsed = again.elapsed}));
}

// An assignment creation that a slow server carries out only after the client's time limit ran
// out and the request was sent again: the install waits for the late one before it reads the
// assignments back, so the twin it makes is found and removed, and the wait is shown. Every other
// request must keep within the limit, or it makes a twin of its own: under wine on a loaded
// machine, a second leaves too little room.
TEST_F(Reconcile, CreationCarriedOutAfterItsTimeLimitIsWaitedForAndItsTwinRemoved) {
    server().addFault({{"op", "create:Orion.ActionsAssignments"},
                       {"delay_ms", 5000},
                       {"after", 1},
                       {"times", 1}});
    solarwinds::HttpsSettings settings{.trustedCertificateFile = server().caCertFile(),
                                       .exchangeTimeLimit = std::chrono::seconds(3),
                                       .parallelRequestLimit = 32,
                                       .retryLimit = 2};
    solarwinds::HttpsTransport quick(settings);
    solarwinds::SolarWindsClient sw(sw_.Server(), quick);
    std::mutex mutex;
    std::set<std::string> activities;
    InstallOptions options;
    options.progress = [&](std::string_view activity, std::size_t, std::size_t) {
        std::lock_guard lock(mutex);
        activities.emplace(activity);
    };
    WorkflowSummary summary;
    ASSERT_TRUE(Install(sw, ov_, options, summary));
    EXPECT_EQ(server().faults()[0]["applied"], 1);
    EXPECT_TRUE(activities.contains("Waiting for requests the server did not answer in time"));
    EXPECT_EQ(summary.assignmentsRemoved, 1u);
    expectOneCompleteIntegration();
}

}  // namespace
}  // namespace orvella::installer
