// The bridge running the real workflows against the stand-in SWIS server, as the page drives it:
// the connection details, then the workflow, then the completion script (after whatever progress
// the workflow reported).
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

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
    // A bridge whose workflows go through a run whose HTTPS settings are `https`: by default
    // those that trust the stand-in's certificate.
    explicit BridgeWorkflow(std::optional<solarwinds::HttpsSettings> https = std::nullopt)
        : run(https ? *https
                    : solarwinds::HttpsSettings{.trustedCertificateFile = server->caCertFile()}) {}

    static void SetUpTestSuite() {
        server = new testing::SwisServerProcess({.alerts = kAlerts, .extraArgs = {}});
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    void SetUp() override {
        server->reset(kAlerts);
        bridge.SetView(&shell);
        shell.Bind("ipc", bridge.HostObject());
    }

    // The page's Install or Uninstall handler: both calls at once, then the event loop runs until
    // the workflow's outcome has reached the page.
    void clickThrough(const std::string& url, const char* workflow,
                      const std::string& appKey = "app-key",
                      const std::string& apiUrl = "https://orvella.test/oim") {
        shell.Post("ipc", nlohmann::json{{"method", "saveConnectionDetails"},
                                         {"args",
                                          {url, server->adminUser(), server->adminPassword(),
                                           appKey, "token", apiUrl}}}
                              .dump());
        callAndWait(workflow);
    }

    // A bridge call without arguments, then the event loop until it has answered the page.
    void callAndWait(const char* method) {
        const std::size_t before = completions().size();
        shell.Post("ipc",
                   nlohmann::json{{"method", method}, {"args", nlohmann::json::array()}}.dump());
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
    installer::RunContext run;
    testing::FakeShell shell;
    IPC bridge{run};
};

testing::SwisServerProcess* BridgeWorkflow::server = nullptr;

// The same with a run that trusts the system store alone, which does not know the stand-in's
// certificate.
class UntrustedBridgeWorkflow : public BridgeWorkflow {
  protected:
    UntrustedBridgeWorkflow() : BridgeWorkflow(solarwinds::HttpsSettings{}) {}
};

TEST_F(BridgeWorkflow, InstallReadsTheDetailsSentJustBeforeAndReportsSuccess) {
    // Would fail if install ran on these.
    bridge.SaveConnectionDetails("https://127.0.0.1:1", "", "", "", "", "");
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

// After an install the page's test alert goes through the installed trigger action to the
// endpoint, and its answer reaches the page with the window's hint.
TEST_F(BridgeWorkflow, TestAlertGoesThroughTheInstalledActionAndThePageGetsOrvellasAnswer) {
    testing::OrvellaEndpointProcess endpoint({"--token", "token", "--app-key", "app-key"});
    struct Case {
        std::string appKey;
        std::string answer;
    };
    for (const Case& c :
         {Case{"app-key",
               "testAlertAnswer(true, 'Orvella accepted the test alert (HTTP 202)', null)"},
          Case{"other-key",
               "testAlertAnswer(false, 'Orvella refused the test alert: app key not accepted (HTTP "
               "403)', 'Hint: Orvella took the API token but not the app key; check the "
               "integration\\'s app key in Orvella.')"}}) {
        server->reset(kAlerts);
        endpoint.clearReceived();
        clickThrough(server->baseUrl(), "install", c.appKey, endpoint.baseUrl());
        ASSERT_EQ(completions().back(), "installSuccess()");
        callAndWait("sendTestAlert");
        EXPECT_EQ(completions().back(), c.answer);
        const auto received = endpoint.received();
        ASSERT_EQ(received.size(), 1u);
        const auto body = nlohmann::json::parse(received[0]["body"].get<std::string>());
        EXPECT_EQ(body["alert"], "Test alert from orvella-solarwinds-setup");
        EXPECT_EQ(body["app_key"], c.appKey);
    }
}

TEST_F(BridgeWorkflow, TestAlertWithoutInstalledActionsSaysSo) {
    clickThrough(server->baseUrl(), "uninstall");
    callAndWait("sendTestAlert");
    EXPECT_EQ(completions().back(),
              "testAlertAnswer(false, 'Send to Orvella - Trigger is not installed on the "
              "SolarWinds server', null)");
}

// Actions installed earlier with another app key: the page's error block gets the sentence that
// says so, and the actions stay as they were.
TEST_F(BridgeWorkflow, ActionsWithAnotherAppKeyReachThePageAsItsErrorText) {
    solarwinds::SolarWindsServer earlier;
    earlier.URL = server->baseUrl();
    earlier.Username = server->adminUser();
    earlier.Password = server->adminPassword();
    ASSERT_TRUE(
        installer::Install(run.Connect(earlier), {.AppKey = "earlier-key",
                                                  .APIToken = "token",
                                                  .OrvellaApiUrl = "https://orvella.test/oim"}));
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

// The form's values are cleaned as the command line cleans its options: a key pasted with a line
// end from a file saved on Windows is stored without it, and a server address with a user part
// is refused before any request.
TEST_F(BridgeWorkflow, FormValuesAreTrimmedAndAnAddressWithCredentialsIsRefused) {
    clickThrough(server->baseUrl(), "install", " app-key\r\n");
    ASSERT_EQ(completions(), (std::vector<std::string>{"installSuccess()"}));
    const nlohmann::json state = server->state();
    for (const auto& property : state["properties"]) {
        if (property["PropertyName"] != "HttpRequestBody") continue;
        const std::string body = property["PropertyValue"];
        EXPECT_NE(body.find("app-key"), std::string::npos);
        EXPECT_EQ(body.find("app-key\\r"), std::string::npos) << body;
        EXPECT_EQ(body.find(" app-key"), std::string::npos) << body;
    }
    server->clearRequests();
    const std::string withUser = "https://admin:s3cret@127.0.0.1:" + std::to_string(server->port());
    clickThrough(withUser, "uninstall");
    EXPECT_EQ(completions().back(),
              "uninstallError('\\'SolarWinds Server REST API URL\\' must not hold a user name or "
              "password before the host; give them as the SolarWinds user name and password')");
    EXPECT_TRUE(server->requests().empty()) << server->requests().dump();
}

// The fingerprint the page was shown, from an error completion's third argument.
std::string offeredFingerprint(const std::string& script) {
    const std::string marker = "{sha256: '";
    std::size_t start = script.find(marker);
    if (start == std::string::npos) return {};
    start += marker.size();
    return script.substr(start, script.find('\'', start) - start);
}

// The server's self-made certificate is not trusted: the page is shown its fingerprint and
// subject, and choosing to trust it repeats the run trusting exactly that certificate, on that
// host and port alone, for this bridge's life.
TEST_F(UntrustedBridgeWorkflow, TrustingTheOfferedCertificateRepeatsTheRunTrustingItAlone) {
    const std::string untrusted =
        "installError('Cannot reach SolarWinds server (during alert fetch)', 'Hint: this machine "
        "does not trust the server";
    clickThrough(server->baseUrl(), "install");
    ASSERT_TRUE(completions().back().starts_with(untrusted)) << completions().back();
    const std::string fingerprint = offeredFingerprint(completions().back());
    ASSERT_EQ(fingerprint.size(), 95u) << completions().back();
    EXPECT_NE(completions().back().find("subject: 'CN="), std::string::npos);

    auto trust = [this](const std::string& sha256) {
        shell.Post("ipc",
                   nlohmann::json{{"method", "trustCertificate"}, {"args", {sha256}}}.dump());
    };
    trust("00:11:22");  // not the certificate shown: nothing trusted
    clickThrough(server->baseUrl(), "install");
    ASSERT_TRUE(completions().back().starts_with(untrusted)) << completions().back();

    trust(fingerprint);
    clickThrough(server->baseUrl(), "install");
    EXPECT_EQ(completions().back(), "installSuccess()");
    EXPECT_EQ(server->state()["assignments"].size(), 2u * kAlerts);

    // The same server by another name is another host: not covered.
    clickThrough("https://localhost:" + std::to_string(server->port()), "uninstall");
    EXPECT_TRUE(completions().back().starts_with("uninstallError('Cannot reach SolarWinds server"))
        << completions().back();
    // Another server's certificate is not trusted either.
    testing::SwisServerProcess other({.alerts = 1, .extraArgs = {}});
    clickThrough(other.baseUrl(), "install");
    EXPECT_TRUE(completions().back().starts_with(untrusted)) << completions().back();
    EXPECT_NE(offeredFingerprint(completions().back()), fingerprint);
    // Nothing was stored: a new window starts without the trust.
    testing::FakeShell nextShell;
    IPC nextBridge{run};
    nextBridge.SetView(&nextShell);
    nextBridge.SaveConnectionDetails(server->baseUrl(), server->adminUser(),
                                     server->adminPassword(), "app-key", "token",
                                     "https://orvella.test/oim");
    nextBridge.Install();
    ASSERT_TRUE(nextShell.RunUntil([&] {
        return !nextShell.scripts.empty() && !nextShell.scripts.back().starts_with("setProgress(");
    }));
    EXPECT_TRUE(nextShell.scripts.back().starts_with(untrusted)) << nextShell.scripts.back();
}

// The page disables its buttons during a run, but the bridge must not rely on that: a trust
// chosen while a workflow runs through the trusting transport would pull that transport away from
// under it. The call is refused, and the run goes on to its outcome on the transport it started
// with.
TEST_F(UntrustedBridgeWorkflow, TrustChosenDuringARunIsRefusedAndTheRunCompletes) {
    clickThrough(server->baseUrl(), "install");
    const std::string fingerprint = offeredFingerprint(completions().back());
    ASSERT_FALSE(fingerprint.empty()) << completions().back();
    const std::string trustCall =
        nlohmann::json{{"method", "trustCertificate"}, {"args", {fingerprint}}}.dump();
    shell.Post("ipc", trustCall);
    shell.RunQueued();

    // The run's first request waits at the server while the page asks again.
    server->addFault({{"op", "*"}, {"delay_ms", 2000}, {"times", 1}});
    server->resetCounters();
    bridge.Install();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (server->counters()["in_flight"] == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(server->counters()["in_flight"], 1) << "the run's first request never arrived";

    ::testing::internal::CaptureStdout();
    shell.Post("ipc", trustCall);
    shell.RunQueued();
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("asked to trust a certificate while the install is running; nothing "
                       "trusted"),
              std::string::npos)
        << log;

    ASSERT_TRUE(shell.RunUntil([&] { return completions().size() == 2; }));
    EXPECT_EQ(completions().back(), "installSuccess()");
    EXPECT_EQ(server->state()["assignments"].size(), 2u * kAlerts);
    server->clearFaults();
}

}  // namespace
}  // namespace orvella::ipc
