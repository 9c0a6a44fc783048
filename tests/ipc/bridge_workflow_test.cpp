// The bridge running the real workflows against the stand-in SWIS server, as the page drives it:
// the connection details, then the workflow, then the completion script (after whatever progress
// the workflow reported).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "installer/workflows.h"
#include "ipc/ipc.h"
#include "solarwinds/client.h"
#include "solarwinds/https_transport.h"
#include "support/swis_server_process.h"
#include "window/fake_shell.h"

namespace orvella::ipc {
namespace {

constexpr int kAlerts = 4;

class BridgeWorkflow : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        server = new testing::SwisServerProcess({.alerts = kAlerts, .extraArgs = {}});
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    void SetUp() override {
        server->reset(kAlerts);
        solarwinds::ConfigureHttps({.trustedCertificateFile = server->caCertFile()});
        bridge.SetView(&shell);
        shell.Bind("ipc", bridge.HostObject());
    }
    void TearDown() override { solarwinds::ConfigureHttps({}); }

    // The page's Install or Uninstall handler: both calls at once, then the event loop runs until
    // the workflow's outcome has reached the page.
    void clickThrough(const std::string& url, const char* workflow,
                      const std::string& appKey = "app-key") {
        const std::size_t before = completions().size();
        shell.Post("ipc", nlohmann::json{{"method", "saveConnectionDetails"},
                                         {"args",
                                          {url, server->adminUser(), server->adminPassword(),
                                           appKey, "token", "https://orvella.test/oim"}}}
                              .dump());
        shell.Post("ipc",
                   nlohmann::json{{"method", workflow}, {"args", nlohmann::json::array()}}.dump());
        ASSERT_TRUE(shell.RunUntil([&] { return completions().size() > before; }));
    }

    // The scripts run in the page apart from progress reports.
    std::vector<std::string> completions() const {
        std::vector<std::string> found;
        for (const auto& script : shell.scripts) {
            if (!script.starts_with("setProgress(")) found.push_back(script);
        }
        return found;
    }

    std::multiset<std::string> actionTitles() const {
        std::multiset<std::string> titles;
        const auto state = server->state();
        for (const auto& action : state["actions"]) titles.insert(action["Title"]);
        return titles;
    }

    static testing::SwisServerProcess* server;
    testing::FakeShell shell;
    IPC bridge;
};

testing::SwisServerProcess* BridgeWorkflow::server = nullptr;

TEST_F(BridgeWorkflow, InstallReadsTheDetailsSentJustBeforeAndReportsSuccess) {
    solarwinds::SW.URL = "https://127.0.0.1:1";  // would fail if install ran first
    clickThrough(server->baseUrl(), "install");
    EXPECT_EQ(completions(), (std::vector<std::string>{"installSuccess()"}));
    EXPECT_EQ(actionTitles(),
              (std::multiset<std::string>{"Send to Orvella - Reset", "Send to Orvella - Trigger"}));
    EXPECT_EQ(server->state()["assignments"].size(), 2u * kAlerts);
}

TEST_F(BridgeWorkflow, UninstallRemovesBothActionsAndReportsSuccess) {
    clickThrough(server->baseUrl(), "install");
    clickThrough(server->baseUrl(), "uninstall");
    EXPECT_EQ(completions(), (std::vector<std::string>{"installSuccess()", "uninstallSuccess()"}));
    EXPECT_TRUE(actionTitles().empty());
}

TEST_F(BridgeWorkflow, UninstallWithNeitherActionOnTheServerSucceeds) {
    clickThrough(server->baseUrl(), "uninstall");
    EXPECT_EQ(completions(), (std::vector<std::string>{"uninstallSuccess()"}));
}

TEST_F(BridgeWorkflow, UnreachableServerReachesThePageAsItsErrorText) {
    clickThrough("https://127.0.0.1:1", "install");
    clickThrough("https://127.0.0.1:1", "uninstall");
    ASSERT_EQ(completions().size(), 2u);
    // The script may carry a hint as its second argument.
    EXPECT_TRUE(completions()[0].starts_with(
        "installError('Cannot reach SolarWinds server (during alert fetch)'"))
        << completions()[0];
    EXPECT_TRUE(
        completions()[1].starts_with("uninstallError('Cannot reach SolarWinds server (during "))
        << completions()[1];
}

// Actions installed earlier with another app key: the page's error block gets the sentence that
// says so, and the actions stay as they were.
TEST_F(BridgeWorkflow, ActionsWithAnotherAppKeyReachThePageAsItsErrorText) {
    solarwinds::SolarWindsClient earlier;
    earlier.URL = server->baseUrl();
    earlier.Username = server->adminUser();
    earlier.Password = server->adminPassword();
    earlier.AppKey = "earlier-key";
    earlier.APIToken = "token";
    earlier.OrvellaApiUrl = "https://orvella.test/oim";
    ASSERT_TRUE(installer::Install(earlier));
    const auto before = server->state();
    clickThrough(server->baseUrl(), "install");
    EXPECT_EQ(completions(),
              (std::vector<std::string>{
                  "installError('Existing Orvella actions were installed with a different app key; "
                  "run install --replace to replace them')"}));
    EXPECT_EQ(server->state(), before);
}

// The form's values are checked as the command line checks its options, before any request, and
// a refusal reaches the page naming the field by its label.
TEST_F(BridgeWorkflow, FormValuesTheServerWouldChangeOrCannotStoreAreRefusedNamingTheField) {
    server->clearRequests();
    clickThrough(server->baseUrl(), "install", "key${AlertName}");
    clickThrough("orion.example.net:17774", "uninstall");
    bridge.SaveConnectionDetails(server->baseUrl(), "admin", "gr\xfc\xdf", "k", "t",
                                 "https://o/oim");
    bridge.Install();
    EXPECT_EQ(shell.scripts,
              (std::vector<std::string>{
                  "installError('\\'Orvella App Key\\' must not contain \"${\": SolarWinds would "
                  "take it for an alert variable and change it whenever an alert fires')",
                  "uninstallError('\\'SolarWinds Server REST API URL\\' must start with http:// "
                  "or https://, for example https://orion.example.net:17774')",
                  "installError('\\'SolarWinds Password\\' is not valid UTF-8 text')"}));
    EXPECT_TRUE(server->requests().empty()) << server->requests().dump();
}

TEST_F(BridgeWorkflow, AServerAddressPastedWithTheServicePathIsUsedAtItsBase) {
    clickThrough("  " + server->baseUrl() + "/SolarWinds/InformationService/v3/Json/ ", "install");
    EXPECT_EQ(completions(), (std::vector<std::string>{"installSuccess()"}));
    EXPECT_EQ(server->state()["assignments"].size(), 2u * kAlerts);
}

}  // namespace
}  // namespace orvella::ipc
