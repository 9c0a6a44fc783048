// The command line against the stand-in SWIS server: what the user types reaches the server.
#include <gtest/gtest.h>

#include "program_under_test.h"
#include "support/pty_process.h"
#include "support/swis_server_process.h"

namespace orvella {
namespace {

using testing::PtyOptions;
using testing::PtyProcess;
using testing::SwisServerProcess;

PtyOptions serverRunOptions() {
    PtyOptions o;
    o.unsetEnv = {"HTTP_PROXY", "HTTPS_PROXY", "http_proxy", "https_proxy"};
    o.separateStderr = true;  // the terminal shows standard output alone
    return o;
}

// Answers typed at the prompts, with blanks around the user name, end up as the credentials the
// server accepts, and the endpoint left out as the default endpoint in the created actions.
TEST(CommandLineAgainstServer, TypedAnswersAndDefaultsReachTheServer) {
    testing::SwisServerOptions serverOptions;
    serverOptions.alerts = 3;
    SwisServerProcess server(serverOptions);
    PtyProcess p(kProgram,
                 {"install", "--sw_ca_cert", server.caCertFile(), "-d", server.baseUrl(), "-t",
                  "the-token", "-k", "the-key"},
                 serverRunOptions());
    ASSERT_TRUE(p.WaitFor(prompt("sw_password", "SolarWinds Password")));
    ASSERT_TRUE(p.WaitForSettings([](const termios& t) { return (t.c_lflag & ECHO) == 0; }));
    p.Write(server.adminPassword() + "\r");
    ASSERT_TRUE(p.WaitFor(prompt("sw_username", "SolarWinds Username")));
    p.Write("   " + server.adminUser() + "  and more\r");
    EXPECT_TRUE(p.Wait(std::chrono::seconds(60)).Exited(0)) << p.Output();
    EXPECT_TRUE(p.Output().ends_with("Orvella SolarWinds integration installed\r\n")) << p.Output();

    std::string state = server.state().dump();
    EXPECT_NE(state.find(ORVELLA_DEFAULT_API_URL "/solarwinds/alerts?access_token=the-token"),
              std::string::npos)
        << state;
    EXPECT_NE(state.find("the-key"), std::string::npos);
}

}  // namespace
}  // namespace orvella
