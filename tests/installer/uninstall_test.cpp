// The uninstall workflow against the stand-in server.
#include <gtest/gtest.h>

#include <string>

#include "installer/workflows.h"
#include "workflow_fixture.h"

namespace orvella::installer {
namespace {

class UninstallTest : public WorkflowTest {
  protected:
    static std::string uriOf(int id) {
        nlohmann::json state = server().state();
        for (const auto& action : state["actions"]) {
            if (action["ActionID"] == id) return action["Uri"];
        }
        return {};
    }
    static std::string deletion(int id) {
        return "DELETE /SolarWinds/InformationService/v3/Json/" + uriOf(id);
    }
    static std::string lookup(const char* title) {
        std::string query =
            std::string("SELECT Uri,ActionTypeID,Enabled FROM Orion.Actions WHERE Title = '") +
            title + "'";
        std::string encoded;
        for (char c : query) encoded += c == ' ' ? std::string("%20") : std::string(1, c);
        return "GET /SolarWinds/InformationService/v3/Json/Query?query=" + encoded;
    }
};

TEST_F(UninstallTest, DeletesEveryActionOfBothTitlesInLookupOrderAndNothingElse) {
    auto state =
        stateWithActions({{3, kTrigger}, {4, kReset}, {5, kTrigger}, {6, "Email the admins"}});
    addProperties(state, 3, false);
    addAssignment(state, 1, 3, 1, "Trigger");
    addAssignment(state, 2, 6, 1, "Trigger");
    server().putState(state);
    // Each title is looked up again after its deletions, to see them gone.
    std::vector<std::string> expected{lookup(kTrigger), deletion(3),    deletion(5),
                                      lookup(kTrigger), lookup(kReset), deletion(4),
                                      lookup(kReset)};
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(Uninstall(sw_));
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("debug: Uninstalling solarwinds integration..."), std::string::npos);
    EXPECT_EQ(requestLines(), expected);
    auto left = server().state();
    ASSERT_EQ(left["actions"].size(), 1u);
    EXPECT_EQ(left["actions"][0]["Title"], "Email the admins");
    EXPECT_TRUE(left["properties"].empty());  // went with their action
    EXPECT_EQ(left["assignments"].size(), 1u);
}

TEST_F(UninstallTest, NothingToDeleteSucceedsTwice) {
    ASSERT_TRUE(Uninstall(sw_));
    ASSERT_TRUE(Uninstall(sw_));
    EXPECT_EQ(requestLines(), (std::vector<std::string>{lookup(kTrigger), lookup(kReset),
                                                        lookup(kTrigger), lookup(kReset)}));
}

TEST_F(UninstallTest, OnlyTheResetActionExists) {
    server().putState(stateWithActions({{8, kReset}}));
    std::vector<std::string> expected{lookup(kTrigger), lookup(kReset), deletion(8),
                                      lookup(kReset)};
    ASSERT_TRUE(Uninstall(sw_));
    EXPECT_EQ(requestLines(), expected);
}

// A failed deletion is checked by looking the title up again: the action is still there, so the
// failure stands and nothing further is sent.
TEST_F(UninstallTest, StopsAtTheFirstFailedDeletion) {
    server().putState(stateWithActions({{3, kTrigger}, {4, kReset}, {5, kTrigger}}));
    std::vector<std::string> expected{lookup(kTrigger), deletion(3), lookup(kTrigger)};
    server().addFault({{"op", "delete"}, {"status", 500}});
    auto result = Uninstall(sw_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text,
              "SolarWinds server returned an invalid response (during resource deletion)");
    EXPECT_EQ(requestLines(), expected);
    EXPECT_EQ(server().state()["actions"].size(), 3u);
}

// The deletion took effect but its answer was lost (or another run deleted the action first): the
// action is gone when the title is looked up again, which is what the deletion was for.
TEST_F(UninstallTest, DeletionWhoseActionIsGoneAnywayIsNoFailure) {
    server().putState(stateWithActions({{3, kTrigger}, {4, kReset}, {5, kTrigger}}));
    std::vector<std::string> expected{lookup(kTrigger), deletion(3),      lookup(kTrigger),
                                      deletion(5),      lookup(kTrigger), lookup(kReset),
                                      deletion(4),      lookup(kReset)};
    server().addFault({{"op", "delete"}, {"truncate", true}, {"times", 1}});
    WorkflowSummary summary;
    auto result = Uninstall(sw_, {}, summary);
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(requestLines(), expected);
    EXPECT_TRUE(server().state()["actions"].empty());
    EXPECT_EQ(summary.actionsRemoved, 2u);  // the third was not known to be this run's doing
}

// The server answers each deletion 200 and keeps the action: the look after the deletions finds
// it, so the uninstall fails instead of saying the actions are gone.
TEST_F(UninstallTest, DeletionAnsweredAsDoneButNotCarriedOutFails) {
    server().putState(stateWithActions({{3, kTrigger}, {4, kReset}}));
    server().addFault({{"op", "delete"}, {"status", 200}, {"body", ""}});
    WorkflowSummary summary;
    auto result = Uninstall(sw_, {}, summary);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text,
              std::string(kTrigger) +
                  " is still on the SolarWinds server after its deletion was answered as done");
    EXPECT_EQ(requestLines(),
              (std::vector<std::string>{lookup(kTrigger), deletion(3), lookup(kTrigger)}));
    EXPECT_EQ(server().state()["actions"].size(), 2u);
}

TEST_F(UninstallTest, FailedTriggerLookupEndsBeforeTheResetLookup) {
    server().putState(stateWithActions({{4, kReset}}));
    server().addFault({{"op", "query:Orion.Actions"}, {"status", 403}});
    auto result = Uninstall(sw_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text,
              "SolarWinds server returned an invalid response (during action fetch)");
    EXPECT_EQ(requestLines(), std::vector<std::string>{lookup(kTrigger)});
}

TEST_F(UninstallTest, InstallThenUninstallLeavesNoTrace) {
    ASSERT_TRUE(Install(sw_, ov_));
    ASSERT_TRUE(Uninstall(sw_));
    auto state = server().state();
    EXPECT_TRUE(state["actions"].empty());
    EXPECT_TRUE(state["properties"].empty());
    EXPECT_TRUE(state["assignments"].empty());
}

}  // namespace
}  // namespace orvella::installer
