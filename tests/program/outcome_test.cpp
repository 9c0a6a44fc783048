// `install` and `uninstall` run by the real program on a terminal against the stand-in server:
// what they print and how they end.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "program_under_test.h"
#include "support/pty_process.h"
#include "support/swis_server_process.h"

namespace orvella {
namespace {

using testing::PtyOptions;
using testing::PtyProcess;
using testing::SwisServerProcess;

class CommandOutcome : public ::testing::Test {
  protected:
    CommandOutcome() : server_(withAlerts(4)) {}

    static testing::SwisServerOptions withAlerts(int alerts) {
        testing::SwisServerOptions options;
        options.alerts = alerts;
        return options;
    }

    // The environment of a run: no proxy unless given, the server's certificate trusted. Standard
    // error goes apart, so the terminal shows standard output alone.
    PtyOptions environment(std::vector<std::string> extra = {}, bool trusted = true) {
        PtyOptions options;
        options.separateStderr = true;
        // ORVELLA_SW_CA_CERT is dropped as well, so that with `trusted` false a value inherited
        // from the caller's shell cannot supply the certificate.
        options.unsetEnv = {"HTTP_PROXY", "HTTPS_PROXY", "http_proxy",        "https_proxy",
                            "NO_PROXY",   "no_proxy",    "ORVELLA_SW_CA_CERT"};
        if (trusted) options.env.push_back("ORVELLA_SW_CA_CERT=" + server_.caCertFile());
        for (auto& setting : extra) options.env.push_back(std::move(setting));
        options.separateStderr = true;  // the hint lines after a failure
        options.watchdog = kLimit;
        return options;
    }
    // Gives every option the program would otherwise prompt for, since no test here types an
    // answer. The password is a parameter so that a case can pass a wrong one.
    std::vector<std::string> install(const std::string& password) {
        return {"install",
                "--sw_server_url",
                server_.baseUrl(),
                "--sw_username",
                server_.adminUser(),
                "--sw_password",
                password,
                "--ov_api_token",
                "token",
                "--ov_app_key",
                "key"};
    }
    std::vector<std::string> uninstall() {
        return {"uninstall",         "--sw_server_url", server_.baseUrl(),      "--sw_username",
                server_.adminUser(), "--sw_password",   server_.adminPassword()};
    }

    SwisServerProcess server_;
};

TEST_F(CommandOutcome, InstallThenUninstallReportSuccessAndExitZero) {
    {
        PtyProcess p(kProgram, install(server_.adminPassword()), environment());
        EXPECT_TRUE(p.Wait(kLimit).Exited(0)) << p.Output();
        EXPECT_TRUE(p.Output().ends_with("Orvella SolarWinds integration installed\r\n"))
            << p.Output();
    }
    // Each of the 4 alerts is assigned to both created actions: 4 * 2 = 8.
    EXPECT_EQ(server_.state()["assignments"].size(), 8u);
    {
        PtyProcess p(kProgram, uninstall(), environment());
        EXPECT_TRUE(p.Wait(kLimit).Exited(0)) << p.Output();
        EXPECT_TRUE(p.Output().ends_with("Orvella SolarWinds integration uninstalled\r\n"))
            << p.Output();
    }
    EXPECT_TRUE(server_.state()["actions"].empty());
}

// Both cases fail at the alert fetch, the first step that needs the server, and differ in the
// text: a refused login counts as an invalid response, an untrusted certificate as an unreachable
// server.
TEST_F(CommandOutcome, InstallFailuresPrintTheErrorTextLastAndExitOne) {
    struct Case {
        std::vector<std::string> args;
        bool trusted;
        std::string text;
    };
    for (const auto& c : std::vector<Case>{
             {install("wrong"), true,
              "SolarWinds server returned an invalid response (during alert fetch)"},
             {install(server_.adminPassword()), false,
              "Cannot reach SolarWinds server (during alert fetch)"},
         }) {
        PtyProcess p(kProgram, c.args, environment({}, c.trusted));
        EXPECT_TRUE(p.Wait(kLimit).Exited(1)) << p.Output();
        // The expected text has no line end after it, so anything printed later, even a newline,
        // fails the check.
        EXPECT_TRUE(p.Output().ends_with("Error Installing Orvella Integration:\r\n" + c.text))
            << p.Output();
    }
    // Checked once after both cases, which share the server: neither may have left an action
    // behind.
    EXPECT_TRUE(server_.state()["actions"].empty());
}

TEST_F(CommandOutcome, TrustedCertificateOptionAndLoopbackPastAProxy) {
    auto args = install(server_.adminPassword());
    // The environment below is built with `trusted` false, so the option alone supplies the
    // certificate.
    args.insert(args.end(), {"--sw_ca_cert", server_.caCertFile()});
    // A proxy that does not exist: the loopback server is reached directly all the same.
    PtyProcess p(kProgram, args, environment({"HTTPS_PROXY=http://127.0.0.1:1"}, false));
    EXPECT_TRUE(p.Wait(kLimit).Exited(0)) << p.Output();
    EXPECT_TRUE(p.Output().ends_with("Orvella SolarWinds integration installed\r\n")) << p.Output();
}

TEST_F(CommandOutcome, UninstallFailurePrintsTheErrorTextLastAndExitsOne) {
    {
        PtyProcess p(kProgram, install(server_.adminPassword()), environment());
        ASSERT_TRUE(p.Wait(kLimit).Exited(0)) << p.Output();
    }
    // Added only after the install has succeeded, so the fault meets the deletions of the
    // uninstall run.
    server_.addFault({{"op", "delete"}, {"status", 500}});
    PtyProcess p(kProgram, uninstall(), environment());
    EXPECT_TRUE(p.Wait(kLimit).Exited(1)) << p.Output();
    EXPECT_TRUE(
        p.Output().ends_with("Error Uninstalling Orvella Integration:\r\nSolarWinds server "
                             "returned an invalid response (during resource deletion)"))
        << p.Output();
    // The trigger action and its counterpart are both still stored, as the failed deletion removed
    // neither.
    EXPECT_EQ(server_.state()["actions"].size(), 2u);
}

}  // namespace
}  // namespace orvella
