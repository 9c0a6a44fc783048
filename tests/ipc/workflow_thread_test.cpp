// The bridge running a workflow off the UI thread, with workflows of the test's own: the page
// keeps being served meanwhile, the workflow works on the settings of its start, its progress and
// then its outcome reach the page in order, one workflow runs at a time, and a workflow still
// running when the window closes is waited for.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ipc/ipc.h"
#include "solarwinds/client.h"
#include "window/fake_shell.h"

namespace orvella::ipc {
namespace {

bool isProgress(const std::string& script) {
    return script.starts_with("setProgress(");
}

// A workflow that reports that it has started, then waits until the test lets it go on.
struct HeldWorkflow {
    std::promise<solarwinds::SolarWindsServer> started;  // the settings it was given
    std::promise<Status> release;

    Workflow workflow() {
        return [this](const solarwinds::SolarWindsClient& settings, const installer::OrvellaTarget&,
                      const installer::ProgressCallback&) {
            started.set_value(settings.Server());
            return release.get_future().get();
        };
    }
};

class BridgeThreads : public ::testing::Test {
  protected:
    void SetUp() override {
        // Values that pass the form's checks; the workflows here never use them.
        bridge.SaveConnectionDetails("https://orion.test:17774", "admin", "pw", "k", "t",
                                     "https://orvella.test/oim");
        bridge.SetView(&shell);
        shell.Bind("ipc", bridge.HostObject());
    }

    void post(const std::string& method, const std::vector<std::string>& args = {}) {
        shell.Post("ipc", nlohmann::json{{"method", method}, {"args", args}}.dump());
    }
    // The event loop runs until the page has been sent `count` scripts.
    void runUntilScripts(std::size_t count) {
        ASSERT_TRUE(shell.RunUntil([&] { return shell.scripts.size() >= count; }))
            << "scripts so far: " << shell.scripts.size();
    }

    testing::FakeShell shell;
    installer::RunContext run{{}};
    IPC bridge{run};
};

// Tasks count side by side until the page has shown a few counts; the page is paced to ten updates
// a second, so that takes a few tenths of a second.
TEST_F(BridgeThreads, ProgressReachesThePageInRisingOrderAndTheCompletionLast) {
    std::atomic<bool> seenEnough{false};
    bridge.InstallWorkflow = [&](const solarwinds::SolarWindsClient&,
                                 const installer::OrvellaTarget&,
                                 const installer::ProgressCallback& progress) -> Status {
        progress("Checking actions", 0, 0);
        std::atomic<std::size_t> done{0};
        std::vector<std::thread> tasks;
        for (int t = 0; t < 3; ++t) {
            tasks.emplace_back([&] {
                while (!seenEnough) progress("Assigning actions", ++done, 1'000'000'000);
            });
        }
        for (auto& task : tasks) task.join();
        return {};
    };
    const auto counts = [&] {
        std::vector<std::size_t> found;
        for (const std::string& script : shell.scripts) {
            std::size_t count = 0;
            if (std::sscanf(script.c_str(), "setProgress('Assigning actions: %zu/1000000000')",
                            &count) == 1) {
                found.push_back(count);
            }
        }
        return found;
    };
    post("install");
    ASSERT_TRUE(shell.RunUntil([&] { return counts().size() >= 3; }));
    seenEnough = true;
    ASSERT_TRUE(shell.RunUntil([&] { return !isProgress(shell.scripts.back()); }));

    EXPECT_EQ(shell.scripts.front(), "setProgress('Checking actions')");
    EXPECT_EQ(shell.scripts.back(), "installSuccess()");
    EXPECT_EQ(counts().size() + 2, shell.scripts.size()) << "only the two ends are not counts";
    const auto shown = counts();
    // No count is followed by one as low or lower.
    EXPECT_EQ(std::ranges::adjacent_find(shown, std::ranges::greater_equal{}), shown.end());
}

TEST_F(BridgeThreads, ThePageIsServedWhileTheWorkflowRunsOnTheSettingsOfItsStart) {
    HeldWorkflow held;
    bridge.InstallWorkflow = held.workflow();
    post("saveConnectionDetails",
         {"https://first:17774", "admin", "pw", "k", "t", "https://orvella.test/oim"});
    post("install");
    post("saveConnectionDetails",
         {"https://second:17774", "other", "pw", "k", "t", "https://orvella.test/oim"});
    // All three calls run to their end while the workflow waits: the install call has returned at
    // once, leaving the UI thread free.
    shell.RunQueued();
    EXPECT_EQ(bridge.Form().server.URL, "https://second:17774");
    auto started = held.started.get_future();
    EXPECT_EQ(started.get().URL, "https://first:17774");
    EXPECT_TRUE(shell.scripts.empty());

    held.release.set_value(Fail("Cannot reach SolarWinds server (during alert fetch)"));
    runUntilScripts(1);
    EXPECT_EQ(shell.scripts,
              std::vector<std::string>{
                  "installError('Cannot reach SolarWinds server (during alert fetch)')"});
}

TEST_F(BridgeThreads, AStartWhileAWorkflowRunsIsRefusedAndTheNextAfterItRuns) {
    HeldWorkflow held;
    int uninstallRuns = 0;
    bridge.InstallWorkflow = held.workflow();
    bridge.UninstallWorkflow = [&](const solarwinds::SolarWindsClient&,
                                   const installer::OrvellaTarget&,
                                   const installer::ProgressCallback&) -> Status {
        ++uninstallRuns;
        return {};
    };
    post("install");
    shell.RunQueued();
    held.started.get_future().wait();

    ::testing::internal::CaptureStdout();
    post("uninstall");
    post("install");
    runUntilScripts(2);
    const std::string log = ::testing::internal::GetCapturedStdout();
    const std::string refused =
        "Error('An install or uninstall is already running; wait for it to finish')";
    EXPECT_EQ(shell.scripts,
              (std::vector<std::string>{"uninstall" + refused, "install" + refused}));
    EXPECT_NE(log.find("error: The page asked to uninstall while the install is running"),
              std::string::npos)
        << log;
    EXPECT_EQ(uninstallRuns, 0);

    held.release.set_value({});
    runUntilScripts(3);
    EXPECT_EQ(shell.scripts.back(), "installSuccess()");
    post("uninstall");
    runUntilScripts(4);
    EXPECT_EQ(shell.scripts.back(), "uninstallSuccess()");
    EXPECT_EQ(uninstallRuns, 1);
}

// The window face waits for a workflow still running once its window has closed: its outcome goes
// to the log, since no page is left to show it.
TEST_F(BridgeThreads, AWorkflowRunningWhenTheWindowClosesIsWaitedForAndItsOutcomeLogged) {
    HeldWorkflow held;
    bridge.UninstallWorkflow = held.workflow();
    post("uninstall");
    shell.RunQueued();
    held.started.get_future().wait();

    ::testing::internal::CaptureStdout();
    std::thread releaser([&] { held.release.set_value(Fail("Cannot delete action")); });
    bridge.WaitForWorkflow();
    releaser.join();
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("info: The window was closed while the uninstall was running; waiting for "
                       "it to end"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("error: The uninstall has ended after the window was closed: Cannot delete "
                       "action"),
              std::string::npos)
        << log;
    shell.RunQueued();  // the outcome handed over to a loop that has ended
    EXPECT_TRUE(shell.scripts.empty());
}

}  // namespace
}  // namespace orvella::ipc
