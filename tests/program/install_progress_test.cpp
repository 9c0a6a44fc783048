// What install and uninstall show on standard error beside their outcome: a live progress line and
// a closing summary on a terminal, nothing when standard error is not one; the summary always in
// the log. And the re-install that would change the installed settings.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>

#include "program_under_test.h"
#include "support/files.h"
#include "support/pty_process.h"
#include "support/swis_server_process.h"

namespace orvella {
namespace {

namespace fs = std::filesystem;
using testing::PtyOptions;
using testing::PtyProcess;
using testing::SwisServerProcess;

constexpr int kAlerts = 6;

class InstallDisplay : public ::testing::Test {
  protected:
    InstallDisplay() : server_({.alerts = kAlerts, .extraArgs = {}}) {
        // The program runs from a folder of its own, where it writes its log beside itself.
        fs::copy_file(kProgram, program_);
    }

    PtyOptions environment(bool separateStderr) const {
        PtyOptions options;
        options.unsetEnv = {"HTTP_PROXY",         "HTTPS_PROXY",       "http_proxy",
                            "https_proxy",        "NO_PROXY",          "no_proxy",
                            "ORVELLA_SW_TIMEOUT", "ORVELLA_SW_RETRIES"};
        options.env = {"ORVELLA_SW_CA_CERT=" + server_.caCertFile(),
                       // One request at a time, so that the assignments take long enough for the
                       // progress line to be redrawn while they run.
                       "ORVELLA_SW_PARALLEL=1"};
        options.separateStderr = separateStderr;
        options.watchdog = kLimit;
        return options;
    }
    std::vector<std::string> install(const std::string& appKey) const {
        return {"install",
                "-d",
                server_.baseUrl(),
                "-u",
                server_.adminUser(),
                "-p",
                server_.adminPassword(),
                "-t",
                "token",
                "-k",
                appKey};
    }
    std::vector<std::string> uninstall() const {
        return {"uninstall",         "-d", server_.baseUrl(),      "-u",
                server_.adminUser(), "-p", server_.adminPassword()};
    }
    std::string log() const {
        return testing::ReadFile(folder_.path() / "orvella-solarwinds-setup.log");
    }

    SwisServerProcess server_;
    testing::TempFolder folder_;
    fs::path program_ = folder_.path() / "orvella-solarwinds-setup";
};

TEST_F(InstallDisplay, OnATerminalProgressIsDrawnAndClearedAndASummaryFollowsTheOutcome) {
    server_.addFault({{"op", "create:Orion.ActionsAssignments"}, {"delay_ms", 40}});
    {
        PtyProcess p(program_, install("key"), environment(false));
        ASSERT_TRUE(p.Wait(kLimit).Exited(0)) << p.Output();
        const std::string& shown = p.Output();
        EXPECT_TRUE(
            std::regex_search(shown, std::regex("\rAssigning actions: ([1-9]|1[0-2])/12\x1b\\[K")))
            << shown;
        // The line is erased, then the outcome, then the summary and how to send a test alert,
        // each on a line of its own.
        EXPECT_TRUE(std::regex_search(
            shown, std::regex("\r\x1b\\[KOrvella SolarWinds integration installed\r\n"
                              "Summary: actions 2 created; properties 12 created; assignments "
                              "12 created; [0-9]+\\.[0-9] s\r\n"
                              "To send a test alert through the installed actions: "
                              "orvella-solarwinds-setup test -d https://127\\.0\\.0\\.1:[0-9]+ "
                              "-u admin\r\n$")))
            << shown;
    }
    {
        PtyProcess p(program_, uninstall(), environment(false));
        ASSERT_TRUE(p.Wait(kLimit).Exited(0)) << p.Output();
        EXPECT_TRUE(std::regex_search(p.Output(),
                                      std::regex("Orvella SolarWinds integration uninstalled\r\n"
                                                 "Summary: actions 2 removed; [0-9.]+ s\r\n$")))
            << p.Output();
    }
}

TEST_F(InstallDisplay, WithStandardErrorRedirectedOnlyTheLogHasTheSummary) {
    PtyProcess p(program_, install("key"), environment(true));
    ASSERT_TRUE(p.Wait(kLimit).Exited(0)) << p.Output();
    EXPECT_EQ(p.Output(), "Orvella SolarWinds integration installed\r\n");
    EXPECT_EQ(p.Stderr(), "");
    EXPECT_NE(log().find("Summary: actions 2 created; properties 12 created; assignments 12 "
                         "created; "),
              std::string::npos)
        << log();
    EXPECT_EQ(log().find("Assigning actions"), std::string::npos);
    EXPECT_NE(log().find("To send a test alert through the installed actions: "
                         "orvella-solarwinds-setup test -d " +
                         server_.baseUrl() + " -u admin"),
              std::string::npos)
        << log();
}

// A re-install with another app key is refused, naming what differs and how to replace it; the
// summary and the hint naming the log after the failure start on lines of their own. `--replace`
// then puts the new key in.
TEST_F(InstallDisplay, OtherAppKeyIsRefusedUntilReplaceIsGiven) {
    {
        PtyProcess p(program_, install("key"), environment(true));
        ASSERT_TRUE(p.Wait(kLimit).Exited(0)) << p.Output();
    }
    {
        PtyProcess p(program_, install("new-key"), environment(false));
        EXPECT_TRUE(p.Wait(kLimit).Exited(1)) << p.Output();
        EXPECT_TRUE(std::regex_search(
            p.Output(),
            std::regex("Error Installing Orvella Integration:\r\nExisting Orvella actions were "
                       "installed with a different app key; run install --replace to replace "
                       "them\r\nSummary: no changes; [0-9.]+ s\r\nDetails are in the log file "
                       "[^\r\n]+\r\n$")))
            << p.Output();
    }
    auto args = install("new-key");
    args.push_back("--replace");
    PtyProcess p(program_, args, environment(true));
    EXPECT_TRUE(p.Wait(kLimit).Exited(0)) << p.Output();
    EXPECT_EQ(p.Output(), "Orvella SolarWinds integration installed\r\n");
    auto state = server_.state();
    EXPECT_EQ(state["actions"].size(), 2u);
    EXPECT_EQ(state["assignments"].size(), 2u * kAlerts);
    int newKeyBodies = 0;
    for (const auto& property : state["properties"]) {
        if (property["PropertyName"] != "HttpRequestBody") continue;
        auto body = nlohmann::json::parse(property["PropertyValue"].get<std::string>());
        newKeyBodies += body["app_key"] == "new-key";
    }
    EXPECT_EQ(newKeyBodies, 2);
    EXPECT_NE(log().find("Summary: actions 2 created, 2 removed; properties 12 created; "
                         "assignments 12 created; "),
              std::string::npos)
        << log();
}

// `--replace` deletes what it found before creating anew: when the creation then fails, standard
// error and the log say that the working actions of before are gone too. With nothing found
// before, nothing was lost and nothing is said.
TEST_F(InstallDisplay, ReplaceThatFailsAfterDeletingSaysTheOldActionsAreGone) {
    const std::string lost = "the previous actions were removed; nothing is installed now";
    for (bool installedBefore : {false, true}) {
        SCOPED_TRACE(installedBefore);
        server_.reset(kAlerts);
        server_.clearFaults();
        if (installedBefore) {
            PtyProcess p(program_, install("key"), environment(true));
            ASSERT_TRUE(p.Wait(kLimit).Exited(0)) << p.Output();
        }
        server_.addFault({{"op", "create:Orion.Actions"}, {"status", 400}});
        auto args = install("new-key");
        args.push_back("--replace");
        PtyProcess p(program_, args, environment(true));
        EXPECT_TRUE(p.Wait(kLimit).Exited(1)) << p.Output();
        EXPECT_EQ(p.Output(),
                  "Error Installing Orvella Integration:\r\nSolarWinds server returned an invalid "
                  "response (during action creation)");
        EXPECT_EQ(p.Stderr().starts_with(lost + "\n"), installedBefore) << p.Stderr();
        EXPECT_EQ(log().find(lost) != std::string::npos, installedBefore) << log();
        EXPECT_TRUE(server_.state()["actions"].empty());
    }
}

// A disabled action is enabled again: said on standard error (standard output keeps the outcome
// alone) and in the log, and counted in the summary, as is a fixed value written back.
TEST_F(InstallDisplay, ReEnablingAnActionIsSaidOnStandardErrorAndInTheLog) {
    {
        PtyProcess p(program_, install("key"), environment(true));
        ASSERT_TRUE(p.Wait(kLimit).Exited(0)) << p.Output();
    }
    auto state = server_.state();
    for (auto& action : state["actions"]) {
        if (action["Title"] == "Send to Orvella - Trigger") action["Enabled"] = false;
    }
    for (auto& property : state["properties"]) {
        if (property["PropertyName"] == "ContentType") property["PropertyValue"] = "text/plain";
    }
    server_.putState(state);

    PtyProcess p(program_, install("key"), environment(true));
    EXPECT_TRUE(p.Wait(kLimit).Exited(0)) << p.Output();
    EXPECT_EQ(p.Output(), "Orvella SolarWinds integration installed\r\n");
    const std::string notice =
        "Send to Orvella - Trigger was disabled on the SolarWinds server and is enabled again";
    EXPECT_EQ(p.Stderr(), notice + "\n");
    EXPECT_NE(log().find(notice), std::string::npos) << log();
    EXPECT_NE(log().find("Summary: actions 2 repaired, 1 enabled again; properties 2 rewritten; "
                         "assignments 12 already present; "),
              std::string::npos)
        << log();
    const nlohmann::json after = server_.state();
    for (const auto& action : after["actions"]) EXPECT_EQ(action["Enabled"], true);
}

}  // namespace
}  // namespace orvella
