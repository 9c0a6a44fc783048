// What the program does with option values before any request, run for real on a terminal
// against the stand-in SWIS server: values the server would store wrongly or change are refused
// naming the option (and nothing is sent), values come from the environment when the command line
// leaves them out, a pasted service URL is used at its base, and an interrupted prompt ends the
// program the way shells report as 130.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "program_under_test.h"
#include "support/pty_process.h"
#include "support/swis_server_process.h"

namespace orvella {
namespace {

using testing::ExitResult;
using testing::PtyOptions;
using testing::PtyProcess;
using testing::SwisServerProcess;

const std::string kServicePath = "/SolarWinds/InformationService/v3/Json";

class OptionValues : public ::testing::Test {
  protected:
    OptionValues() : server_({.alerts = 3, .extraArgs = {}}) {}

    // No proxy and none of the option variables unless given; the server's certificate trusted.
    PtyOptions environment(std::vector<std::string> extra = {}) const {
        PtyOptions options{
            .env = std::move(extra),
            .unsetEnv = {"HTTP_PROXY", "HTTPS_PROXY", "http_proxy", "https_proxy", "NO_PROXY",
                         "no_proxy", "ORVELLA_SW_SERVER_URL", "ORVELLA_SW_USERNAME",
                         "ORVELLA_SW_PASSWORD", "ORVELLA_OV_APP_KEY", "ORVELLA_OV_API_TOKEN",
                         "ORVELLA_OV_API_URL"},
            .separateStderr = true,
            .watchdog = kLimit};
        options.env.push_back("ORVELLA_SW_CA_CERT=" + server_.caCertFile());
        return options;
    }

    std::vector<std::string> install(std::vector<std::string> extra = {}) const {
        std::vector<std::string> args = {"install",
                                         "-d",
                                         server_.baseUrl(),
                                         "-u",
                                         server_.adminUser(),
                                         "-p",
                                         server_.adminPassword(),
                                         "-t",
                                         "token",
                                         "-k",
                                         "key"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    // The URL stored in the trigger action: where alerts go, with the token.
    std::string triggerUrl() const {
        nlohmann::json state = server_.state();
        for (const auto& action : state["actions"]) {
            if (action["Title"] != "Send to Orvella - Trigger") continue;
            for (const auto& property : state["properties"]) {
                if (property["ActionID"] == action["ActionID"] &&
                    property["PropertyName"] == "HttpRequestUrl")
                    return property["PropertyValue"];
            }
        }
        return {};
    }

    SwisServerProcess server_;
};

struct Refusal {
    std::string label;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string message;
};

TEST_F(OptionValues, ValuesTheServerWouldChangeOrCannotStoreAreRefusedBeforeAnyRequest) {
    const std::string variable =
        "must not contain \"${\": SolarWinds would take it for an alert variable and change it "
        "whenever an alert fires";
    const std::string scheme =
        "must start with http:// or https://, for example https://orion.example.net:17774";
    // Each command opens its run on the certificate file of its own option, not the variable's.
    const std::string noFile =
        "The certificate file \"/nonexistent/orion.pem\" given by --sw_ca_cert does not exist";
    auto withNoFile = [this](const std::string& command) {
        std::vector<std::string> args{command, "-d", server_.baseUrl(), "-u", "admin", "-p", "pw"};
        args.insert(args.end(), {"--sw_ca_cert", "/nonexistent/orion.pem"});
        return args;
    };
    const Refusal cases[] = {
        {"app key",
         install({"-k", "key${N=SolarWinds.Core;M=AlertName}"}),
         {},
         "'ov_app_key' " + variable},
        {"token from the environment",
         {"install", "-d", server_.baseUrl(), "-u", "admin", "-p", "pw", "-k", "key"},
         {"ORVELLA_OV_API_TOKEN=tok${AlertMessage}"},
         "'ov_api_token' (from ORVELLA_OV_API_TOKEN) " + variable},
        {"endpoint",
         install({"-b", "https://orvella.test/${NodeName}/oim"}),
         {},
         "'ov_api_url' " + variable},
        {"endpoint with a blank in its host",
         install({"-b", "https://localhost /oim"}),
         {},
         "'ov_api_url' names no valid host: a host name, an IPv4 address or an IPv6 address in "
         "brackets"},
        {"endpoint from the environment with a quote in its path",
         {"install", "-d", server_.baseUrl(), "-u", "admin", "-p", "pw", "-k", "key", "-t", "t"},
         {"ORVELLA_OV_API_URL=https://orvella.test/o\"im"},
         "'ov_api_url' (from ORVELLA_OV_API_URL) has a character in its path that an address "
         "cannot carry as it is, such as a blank or a double quote; percent-encode it"},
        {"endpoint with a password",
         install({"-b", "https://u:pw@orvella.test/oim"}),
         {},
         "'ov_api_url' must not hold a user name or password before the host: SolarWinds would "
         "keep them in the actions, where anyone who may read the actions sees them"},
        {"Latin-1 password",
         install({"-p", "gr\xfc\xdf"}),
         {},
         "'sw_password' is not valid UTF-8 text"},
        {"proxy cut mid-character",
         install({"--proxy", "http://proxy\xe2\x80"}),
         {},
         "'proxy' is not valid UTF-8 text"},
        {"user name from the environment",
         {"uninstall", "-d", server_.baseUrl(), "-p", "pw"},
         {"ORVELLA_SW_USERNAME=adm\xc0\xaf"},
         "'sw_username' (from ORVELLA_SW_USERNAME) is not valid UTF-8 text"},
        {"server without scheme",
         {"uninstall", "-d", "orion.example.net:17774", "-u", "admin", "-p", "pw"},
         {},
         "'sw_server_url' " + scheme},
        {"certificate file missing",
         install({"--sw_ca_cert", "/nonexistent/orion.pem"}),
         {},
         "The certificate file \"/nonexistent/orion.pem\" given by --sw_ca_cert does not exist"},
        {"certificate file missing, uninstall", withNoFile("uninstall"), {}, noFile},
        {"certificate file missing, status", withNoFile("status"), {}, noFile},
        {"certificate file missing, test", withNoFile("test"), {}, noFile},
        {"certificate file without a certificate",
         install({"--sw_ca_cert", kProgram}),
         {},
         "The certificate file \"" + kProgram +
             "\" given by --sw_ca_cert holds no PEM certificate"},
        {"parallel requests not a number",
         install(),
         {"ORVELLA_SW_PARALLEL=32x"},
         "ORVELLA_SW_PARALLEL must be a whole number from 0 to 1024 (0: no limit), not \"32x\""},
    };
    for (const auto& c : cases) {
        PtyProcess p(kProgram, c.args, environment(c.env));
        ExitResult end = p.Wait(kLimit);
        EXPECT_TRUE(end.Exited(1)) << c.label << "\n" << p.Output();
        EXPECT_EQ(p.Stderr(), "Error: " + c.message + "\n") << c.label;
        EXPECT_EQ(p.Output().find("Please enter"), std::string::npos) << c.label;
        EXPECT_EQ(p.Output().find("Integration"), std::string::npos) << c.label;
    }
    EXPECT_EQ(server_.requests().size(), 0u) << server_.requests().dump();
}

// A server address typed at a prompt is held to the rules a given one is: on a terminal the
// reason is shown and the same question asked again, before any other; without a terminal to ask
// again the run fails at that answer.
TEST_F(OptionValues, AnAnswerThatIsNoServerAddressIsAskedAgainWithTheReason) {
    const std::string question = prompt("sw_server_url", "SolarWinds Server URL");
    PtyProcess p(kProgram, {"uninstall", "-p", server_.adminPassword()}, environment());
    ASSERT_TRUE(p.WaitFor(question));
    p.Write("orion.example.net\r");
    ASSERT_TRUE(
        p.WaitFor("'sw_server_url' must start with http:// or https://, for example "
                  "https://orion.example.net:17774\n" +
                  question))
        << p.Output();
    p.Write("https://admin:pw@127.0.0.1:1\r");
    ASSERT_TRUE(
        p.WaitFor("'sw_server_url' must not hold a user name or password before the "
                  "host; give them as the SolarWinds user name and password\n" +
                  question))
        << p.Output();
    p.Write(server_.baseUrl() + kServicePath + "\r");
    ASSERT_TRUE(p.WaitFor(prompt("sw_username", "SolarWinds Username"))) << p.Output();
    p.Write(server_.adminUser() + "\r");
    EXPECT_TRUE(p.Wait(kLimit).Exited(0)) << p.Output() << p.Stderr();
    EXPECT_TRUE(p.Output().ends_with("Orvella SolarWinds integration uninstalled\r\n"));
    EXPECT_EQ(p.Output().find("pw@"), p.Output().rfind("pw@")) << "only the typed echo";

    server_.clearRequests();
    PtyProcess piped("/bin/sh",
                     {"-c", "printf 'orion.example.net\\nadmin\\n' | exec \"$0\" \"$@\"", kProgram,
                      "uninstall", "-p", "pw"},
                     environment());
    EXPECT_TRUE(piped.Wait(kLimit).Exited(1)) << piped.Output();
    EXPECT_EQ(piped.Stderr(),
              "Error: 'sw_server_url' must start with http:// or https://, for example "
              "https://orion.example.net:17774\n");
    EXPECT_EQ(piped.Output().find("sw_username"), std::string::npos) << piped.Output();
    EXPECT_EQ(server_.requests().size(), 0u);
}

// A script hands every value over in the environment and runs unattended; the service URL it
// was given, pasted with its path and blanks, is used at its base.
TEST_F(OptionValues, TheEnvironmentSuppliesEveryOptionTheCommandLineLeavesOut) {
    PtyProcess p(kProgram, {"install"},
                 environment({"ORVELLA_SW_SERVER_URL= " + server_.baseUrl() + kServicePath + "/ ",
                              "ORVELLA_SW_USERNAME=" + server_.adminUser(),
                              "ORVELLA_SW_PASSWORD=" + server_.adminPassword(),
                              "ORVELLA_OV_APP_KEY=env-key", "ORVELLA_OV_API_TOKEN=env-token",
                              "ORVELLA_OV_API_URL=https://orvella.test/oim"}));
    EXPECT_TRUE(p.Wait(kLimit).Exited(0)) << p.Output() << p.Stderr();
    EXPECT_EQ(p.Output(), "Orvella SolarWinds integration installed\r\n");
    EXPECT_EQ(triggerUrl(), "https://orvella.test/oim/solarwinds/alerts?access_token=env-token");
    for (const auto& request : server_.requests()) {
        EXPECT_TRUE(request["target"].get<std::string>().starts_with(kServicePath + "/"))
            << request["target"];
        EXPECT_EQ(request["target"].get<std::string>().find(kServicePath + kServicePath),
                  std::string::npos);
    }
}

TEST_F(OptionValues, TheCommandLineWinsOverTheEnvironmentAndAnEmptyVariableIsAskedFor) {
    PtyProcess p(kProgram, install({"-b", "https://given.test/oim"}),
                 environment({"ORVELLA_SW_PASSWORD=wrong", "ORVELLA_OV_API_TOKEN=env-token",
                              "ORVELLA_OV_API_URL=https://env.test/oim"}));
    EXPECT_TRUE(p.Wait(kLimit).Exited(0)) << p.Output() << p.Stderr();
    EXPECT_EQ(triggerUrl(), "https://given.test/oim/solarwinds/alerts?access_token=token");

    PtyProcess asked(kProgram,
                     {"uninstall", "-d", server_.baseUrl(), "-p", server_.adminPassword()},
                     environment({"ORVELLA_SW_USERNAME="}));
    ASSERT_TRUE(asked.WaitFor(prompt("sw_username", "SolarWinds Username")));
    asked.Write(server_.adminUser() + "\r");
    EXPECT_TRUE(asked.Wait(kLimit).Exited(0)) << asked.Output();
    EXPECT_TRUE(asked.Output().ends_with("Orvella SolarWinds integration uninstalled\r\n"));
}

// Ctrl-C at a prompt ends the program by SIGINT, which a shell reports as status 130: at the
// masked prompt the program reads the key itself and interrupts itself alone; at a plain prompt
// the terminal interrupts the whole foreground group, so the shell keeps going only because it
// traps the signal.
TEST_F(OptionValues, CtrlCAtAPromptIsStatus130ForTheShell) {
    const std::string program = "'" + kProgram + "'";
    struct Case {
        std::string script;
        std::string prompt;
        bool masked;
    } cases[] = {
        {program + " uninstall -d https://127.0.0.1:1 -u admin; echo \"exit status $?\"",
         prompt("sw_password", "SolarWinds Password"), true},
        {"trap 'echo trapped' INT; " + program +
             " install -d https://127.0.0.1:1; echo \"exit status $?\"",
         prompt("ov_api_token", "Orvella API Token"), false},
    };
    for (const auto& c : cases) {
        PtyProcess shell("/bin/sh", {"-c", c.script}, environment());
        ASSERT_TRUE(shell.WaitFor(c.prompt)) << c.script;
        // The masked prompt reads the key itself once the terminal no longer turns it into a
        // signal; before that the key would interrupt the shell too.
        if (c.masked) {
            ASSERT_TRUE(
                shell.WaitForSettings([](const termios& t) { return (t.c_lflag & ISIG) == 0; }));
        }
        shell.Write("\x03");
        EXPECT_TRUE(shell.Wait(kLimit).Exited(0)) << shell.Output();
        EXPECT_TRUE(shell.Output().ends_with("exit status 130\n")) << shell.Output();
    }
    EXPECT_EQ(server_.requests().size(), 0u);
}

}  // namespace
}  // namespace orvella
