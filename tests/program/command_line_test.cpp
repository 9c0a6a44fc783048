// The program's command line, driven end to end on a pseudo-terminal.
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "program_under_test.h"
#include "support/files.h"
#include "support/pty_process.h"

namespace orvella {
namespace {

using testing::ExitResult;
using testing::PtyOptions;
using testing::PtyProcess;

// A SolarWinds address where nothing listens: the workflows fail fast without leaving the host.
const std::string kNoServer = "https://127.0.0.1:1";

const std::string kRootUsage =
    "Usage:\n"
    "  orvella-solarwinds-setup [flags]\n"
    "  orvella-solarwinds-setup [command]\n"
    "\n"
    "Available Commands:\n"
    "  help        Help about any command\n"
    "  install     Install Orvella SolarWinds Integration\n"
    "  status      Show Orvella SolarWinds Integration status\n"
    "  test        Send a test alert to Orvella\n"
    "  uninstall   Uninstall Orvella SolarWinds Integration\n"
    "\n"
    "Flags:\n"
    "      --debug     Debug\n"
    "  -h, --help      help for orvella-solarwinds-setup\n"
    "      --verbose   Verbose\n"
    "      --version   Prints Version\n"
    "\n"
    "Use \"orvella-solarwinds-setup [command] --help\" for more information about a command.\n";

const std::string kRootHelp =
    "The orvella-solarwinds-setup utility is a small, command line application for configuring "
    "your Orvella SolarWinds integration.\n\n" +
    kRootUsage;

const std::string kGlobalFlags =
    "Global Flags:\n"
    "      --debug     Debug\n"
    "      --verbose   Verbose\n"
    "      --version   Prints Version\n";

std::string installUsage(const std::string& proxyDefault = "") {
    return "Usage:\n"
           "  orvella-solarwinds-setup install [flags]\n"
           "\n"
           "Flags:\n"
           "  -h, --help                   help for install\n"
           "  -t, --ov_api_token string    Orvella API Token\n"
           "  -b, --ov_api_url string      Orvella API URL (default \"" ORVELLA_DEFAULT_API_URL
           "\")\n"
           "  -k, --ov_app_key string      Orvella App Key\n"
           "  -l, --proxy string           Http Proxy Address (Not Mandatory)" +
           (proxyDefault.empty() ? "" : " (default \"" + proxyDefault + "\")") +
           "\n"
           "      --replace                Replace existing Orvella actions\n"
           "      --sw_ca_cert string      SolarWinds Trusted Certificate File (Not Mandatory)\n"
           "  -p, --sw_password string     SolarWinds Password\n"
           "  -d, --sw_server_url string   SolarWinds Server URL\n"
           "  -u, --sw_username string     SolarWinds Username\n"
           "\n" +
           kGlobalFlags;
}

const std::string kUninstallUsage =
    "Usage:\n"
    "  orvella-solarwinds-setup uninstall [flags]\n"
    "\n"
    "Flags:\n"
    "  -h, --help                   help for uninstall\n"
    "  -l, --proxy string           Http Proxy Address (Not Mandatory)\n"
    "      --sw_ca_cert string      SolarWinds Trusted Certificate File (Not Mandatory)\n"
    "  -p, --sw_password string     SolarWinds Password\n"
    "  -d, --sw_server_url string   SolarWinds Server URL\n"
    "  -u, --sw_username string     SolarWinds Username\n"
    "\n" +
    kGlobalFlags;

// No proxy variables, so texts do not depend on the machine; stderr apart when asked.
PtyOptions options(bool separateStderr = true, std::vector<std::string> env = {}) {
    return {.env = std::move(env),
            .unsetEnv = {"HTTP_PROXY", "HTTPS_PROXY", "http_proxy", "https_proxy"},
            .separateStderr = separateStderr};
}

struct TextCase {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
};

void expectRun(const TextCase& c, const PtyOptions& opts = options()) {
    PtyProcess p(kProgram, c.args, opts);
    ExitResult end = p.Wait();
    std::string label = ::testing::PrintToString(c.args);
    EXPECT_TRUE(end.Exited(c.status))
        << label << " status " << end.status << " signal " << end.signal;
    EXPECT_EQ(p.Output(), c.out) << label;
    EXPECT_EQ(p.Stderr(), c.err) << label;
}

TEST(CommandLine, VersionIsPrintedBeforeAnythingIsAsked) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--version"}, {"install", "--version"}, {"uninstall", "--version", "-d", "x"}}) {
        expectRun({args, ORVELLA_VERSION "\n", "", 0});
    }
}

TEST(CommandLine, HelpRequestsPrintHelpOnStandardOutput) {
    const TextCase cases[] = {
        {{"--help"}, kRootHelp, "", 0},
        {{"-h", "install"}, kRootHelp, "", 0},  // "install" is taken as the value of -h there
        {{"install", "--help"},
         "Install Orvella SolarWinds Integration\n\n" + installUsage(),
         "",
         0},
        {{"uninstall", "-h"},
         "Uninstall Orvella SolarWinds Integration\n\n" + kUninstallUsage,
         "",
         0},
        // Missing required options do not matter when help is asked for.
        {{"install", "-d", "x", "--help"},
         "Install Orvella SolarWinds Integration\n\n" + installUsage(),
         "",
         0},
    };
    for (const auto& c : cases) expectRun(c);
}

TEST(CommandLine, HelpCommandPrintsTheNamedCommandsHelp) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"help"}, kRootHelp},
        {{"help", "install"}, "Install Orvella SolarWinds Integration\n\n" + installUsage()},
    };
    for (const auto& [args, help] : cases) {
        PtyProcess p(kProgram, args, options());
        EXPECT_TRUE(p.Wait().Exited(0));
        EXPECT_TRUE(p.Output().ends_with(help)) << p.Output();
        EXPECT_EQ(p.Stderr(), "");
    }
}

TEST(CommandLine, UnknownHelpTopicShowsRootUsageWithoutItsHelpOption) {
    PtyProcess p(kProgram, {"help", "bogus", "two"}, options());
    EXPECT_TRUE(p.Wait().Exited(0));
    std::string usage = kRootUsage;
    usage.erase(usage.find("  -h, --help"),
                std::string("  -h, --help      help for orvella-solarwinds-setup\n").size());
    EXPECT_EQ(p.Stderr(), "Unknown help topic [`bogus` `two`]\n" + usage);
}

TEST(CommandLine, ProxyDefaultComesFromTheEnvironment) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"HTTP_PROXY=http://127.0.0.1:3128"}, "http://127.0.0.1:3128"},
        {{"HTTPS_PROXY=http://127.0.0.1:8443"}, "http://127.0.0.1:8443"},
        {{"HTTP_PROXY=", "HTTPS_PROXY=http://127.0.0.1:8443"}, "http://127.0.0.1:8443"},
        {{"HTTP_PROXY=http://127.0.0.1:3128", "HTTPS_PROXY=http://127.0.0.1:8443"},
         "http://127.0.0.1:3128"},
        // The help is shown to anyone looking over a shoulder: never the proxy's password.
        {{"HTTP_PROXY=http://ann:s3cr3t@127.0.0.1:3128"}, "http://ann:****@127.0.0.1:3128"},
        {{"HTTPS_PROXY=http://ann:s3cr3t@127.0.0.1:8443"}, "http://ann:****@127.0.0.1:8443"},
    };
    for (const auto& [env, shown] : cases) {
        expectRun({{"install", "--help"},
                   "Install Orvella SolarWinds Integration\n\n" + installUsage(shown),
                   "",
                   0},
                  options(true, env));
    }
}

// A mistyped option shows the usage, --debug logs to the terminal: neither shows a password of a
// proxy address, from the environment or given. A given --proxy is said to be unused.
TEST(CommandLine, NoProxyPasswordInUsageOrDebugOutputAndAGivenProxyIsSaidToBeUnused) {
    const std::vector<std::string> env = {"HTTPS_PROXY=http://ann:env-s3cr3t@127.0.0.1:1",
                                          "HTTP_PROXY=http://ann:env-s3cr3t@127.0.0.1:1"};
    PtyProcess mistyped(kProgram, {"install", "--bogus"}, options(true, env));
    EXPECT_TRUE(mistyped.Wait().Exited(1));
    EXPECT_NE(mistyped.Stderr().find("(default \"http://ann:****@127.0.0.1:1\")"),
              std::string::npos)
        << mistyped.Stderr();

    PtyProcess debug(kProgram,
                     {"uninstall", "-d", "https://orion.invalid:17774", "-u", "admin", "-p", "pw",
                      "--debug", "--verbose", "--proxy", "http://bob:given-s3cr3t@proxy.test:3128"},
                     options(true, env));
    EXPECT_TRUE(debug.Wait().Exited(1));
    EXPECT_NE(debug.Stderr().find("Note: --proxy is not used: requests take their proxy from "
                                  "HTTPS_PROXY, HTTP_PROXY and NO_PROXY\n"),
              std::string::npos)
        << debug.Stderr();
    for (const std::string& shown :
         {mistyped.Output(), mistyped.Stderr(), debug.Output(), debug.Stderr()}) {
        EXPECT_EQ(shown.find("s3cr3t"), std::string::npos) << shown;
    }
}

TEST(CommandLine, NoArgumentsPrintsRootUsageOnStandardError) {
    PtyProcess p(kProgram, {}, options());
    EXPECT_TRUE(p.Wait().Exited(0));
    EXPECT_EQ(p.Stderr(), kRootUsage);
    EXPECT_EQ(p.Output().find("Please enter"), std::string::npos);
}

TEST(CommandLine, UnknownCommandWordSuggestsAndFails) {
    PtyProcess p(kProgram, {"instal"}, options());
    EXPECT_TRUE(p.Wait().Exited(1));
    EXPECT_EQ(p.Stderr(),
              "Error: unknown command \"instal\" for \"orvella-solarwinds-setup\"\n"
              "\n"
              "Did you mean this?\n"
              "\tinstall\n"
              "\n"
              "Run 'orvella-solarwinds-setup --help' for usage.\n");
    // Logged once more before logging is set up, which goes to standard output.
    EXPECT_NE(p.Output().find("unknown command \"instal\""), std::string::npos) << p.Output();
    EXPECT_EQ(p.Output().find("Please enter"), std::string::npos);
}

TEST(CommandLine, UnknownOptionPrintsTheCommandsUsageAndFails) {
    const TextCase cases[] = {
        {{"install", "--bogus"}, "", "Error: unknown flag: --bogus\n" + installUsage() + "\n", 1},
        {{"install", "-x"},
         "",
         "Error: unknown shorthand flag: 'x' in -x\n" + installUsage() + "\n",
         1},
        {{"uninstall", "-d"},
         "",
         "Error: flag needs an argument: 'd' in -d\n" + kUninstallUsage + "\n",
         1},
        {{"--verbose=maybe"},
         "",
         "Error: invalid argument \"maybe\" for \"--verbose\" flag: strconv.ParseBool: parsing "
         "\"maybe\": "
         "invalid syntax\n" +
             kRootUsage + "\n",
         1},
    };
    for (const auto& c : cases) {
        PtyProcess p(kProgram, c.args, options());
        EXPECT_TRUE(p.Wait().Exited(c.status)) << ::testing::PrintToString(c.args);
        EXPECT_EQ(p.Stderr(), c.err);
        EXPECT_EQ(p.Output().find("Please enter"), std::string::npos) << p.Output();
    }
}

// Answers the prompts in the order given; a password answer is typed key by key with one
// backspace, checking the masked echo.
void answerPrompts(PtyProcess& p, const std::vector<std::array<std::string, 3>>& prompts) {
    for (const auto& [name, help, answer] : prompts) {
        ASSERT_TRUE(p.WaitFor(prompt(name, help))) << name << "\n" << p.Output();
        if (name.find("password") == std::string::npos) {
            p.Write(answer + "\r");
            ASSERT_TRUE(p.WaitFor(answer + "\n")) << name;  // the terminal's own echo
            continue;
        }
        ASSERT_TRUE(p.WaitForSettings(echoOff)) << "masked reading switches echo off";
        p.Write("ab");
        ASSERT_TRUE(p.WaitFor("**"));
        p.Write("\x7f");
        ASSERT_TRUE(p.WaitFor("\b \b"));
        p.Write("c\r");
        ASSERT_TRUE(p.WaitFor("*\n"));
        EXPECT_EQ(p.OutputSinceMatch().find("Please enter '" + name), std::string::npos);
    }
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(CommandLine, InstallAsksForEveryMissingMandatoryOptionInNameOrder) {
    PtyProcess p(kProgram, {"install"}, options());
    answerPrompts(p, {{"ov_api_token", "Orvella API Token", "token"},
                      {"ov_app_key", "Orvella App Key", "key"},
                      {"sw_password", "SolarWinds Password", ""},
                      {"sw_server_url", "SolarWinds Server URL", kNoServer},
                      {"sw_username", "SolarWinds Username", "admin"}});
    ASSERT_TRUE(p.WaitFor("Error Installing Orvella Integration:\r\n")) << p.Output();
    EXPECT_TRUE(p.Wait().Exited(1));
    EXPECT_EQ(count(p.Output(), "Please enter"), 5u)
        << "ov_api_url, proxy and sw_ca_cert are never asked";
    EXPECT_TRUE(p.TerminalSettings() && !echoOff(*p.TerminalSettings())) << "echo is back on";
}

TEST(CommandLine, UninstallAsksForTheServerOptions) {
    PtyProcess p(kProgram, {"uninstall", "--proxy="}, options());
    answerPrompts(p, {{"sw_password", "SolarWinds Password", ""},
                      {"sw_server_url", "SolarWinds Server URL", kNoServer},
                      {"sw_username", "SolarWinds Username", "admin"}});
    ASSERT_TRUE(p.WaitFor("Error Uninstalling Orvella Integration:\r\n")) << p.Output();
    EXPECT_TRUE(p.Wait().Exited(1));
    EXPECT_EQ(count(p.Output(), "Please enter"), 3u);
}

// The endpoint's default stands in for an absent option only: given empty or blank, on the
// command line or in the environment, it is refused as an empty token is, and nothing is asked.
TEST(CommandLine, EmptyEndpointIsRefusedLikeTheOtherValues) {
    const std::vector<std::string> given = {"install", "-d", kNoServer, "-u", "admin", "-p",
                                            "pw",      "-t", "token",   "-k", "key"};
    const struct {
        std::vector<std::string> extra;
        std::vector<std::string> env;
    } cases[] = {
        {{"-b", ""}, {}},
        {{"-b", " \t"}, {}},
        {{}, {"ORVELLA_OV_API_URL=  "}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = given;
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        expectRun({args, "", "Error: 'ov_api_url' must not be empty\n", 1}, options(true, c.env));
    }
}

// Words that are no option's value are ignored as before, but said to be, by count alone: the
// first one dropped here is the password's second word.
TEST(CommandLine, StrayArgumentsAreCountedOnStandardErrorWithoutBeingShown) {
    const struct {
        std::vector<std::string> args;
        std::string note;
    } cases[] = {
        {{"uninstall", "-d", kNoServer, "-u", "admin", "-p", "pass", "phrase-s3cret"},
         "Note: 1 argument was ignored: the commands take options only\n"},
        {{"install", "-d", kNoServer, "-u", "admin", "-p", "pw", "-t", "token", "-k", "key",
          "s3cret-one", "s3cret-two"},
         "Note: 2 arguments were ignored: the commands take options only\n"},
    };
    for (const auto& c : cases) {
        PtyProcess p(kProgram, c.args, options());
        EXPECT_TRUE(p.Wait().Exited(1)) << p.Output();
        EXPECT_TRUE(p.Stderr().starts_with(c.note)) << p.Stderr();
        EXPECT_EQ(p.Stderr().find("s3cret"), std::string::npos) << p.Stderr();
        EXPECT_EQ(p.Output().find("s3cret"), std::string::npos) << p.Output();
    }
}

TEST(CommandLine, CtrlCAtThePasswordPromptInterruptsAndRestoresTheTerminal) {
    PtyProcess p(kProgram, {"uninstall", "-d", kNoServer}, options(false));
    ASSERT_TRUE(p.WaitFor(prompt("sw_password", "SolarWinds Password")));
    ASSERT_TRUE(p.WaitForSettings(echoOff));
    p.Write("ab");
    ASSERT_TRUE(p.WaitFor("**"));
    p.Write("\x03");
    ExitResult end = p.Wait();
    EXPECT_TRUE(end.KilledBy(SIGINT))
        << "exited " << end.exited << " status " << end.status << " signal " << end.signal;
    EXPECT_EQ(p.OutputSinceMatch(), "\n") << "nothing runs after the interrupt";
    auto settings = p.TerminalSettings();
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->c_lflag & ECHO);
    EXPECT_TRUE(settings->c_lflag & ICANON);
    EXPECT_TRUE(settings->c_lflag & ISIG);
}

struct WorkflowCase {
    std::vector<std::string> args;
    std::string failure;
};

TEST(CommandLine, GivenOptionsAreNotAskedAndAFailedWorkflowExitsWithOne) {
    const WorkflowCase cases[] = {
        {{"install", "-d", kNoServer, "-u", "admin", "-p", "pw", "-t", "token", "-k", "key"},
         "Error Installing Orvella Integration:\r\n"},
        {{"install", "--sw_server_url=" + kNoServer, "--sw_username", "admin", "-ppw", "-t=token",
          "-k", "key", "--proxy", "http://127.0.0.1:3128"},
         "Error Installing Orvella Integration:\r\n"},
        {{"uninstall", "-d", kNoServer, "-u", "admin", "-p", "pw"},
         "Error Uninstalling Orvella Integration:\r\n"},
    };
    for (const auto& c : cases) {
        PtyProcess p(kProgram, c.args, options());
        ExitResult end = p.Wait();
        std::string label = ::testing::PrintToString(c.args);
        EXPECT_TRUE(end.Exited(1)) << label;
        EXPECT_EQ(p.Output().find("Please enter"), std::string::npos) << label;
        auto at = p.Output().find(c.failure);
        ASSERT_NE(at, std::string::npos) << label << "\n" << p.Output();
        std::string reason = p.Output().substr(at + c.failure.size());
        EXPECT_FALSE(reason.empty()) << label;
        EXPECT_FALSE(reason.ends_with("\n")) << "the error text ends the output: " << reason;
        EXPECT_TRUE(p.Stderr().ends_with("Details are in the log file " ORVELLA_BINARY_DIR
                                         "/orvella-solarwinds-setup.log\n"))
            << label << "\n"
            << p.Stderr();
    }
}

// Runs `command` through the shell and returns its standard output and standard error together.
std::pair<std::string, int> runPiped(const std::string& command) {
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return {"popen failed", -1};
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    return {out, ::pclose(pipe)};
}

#ifdef ORVELLA_TEST_WINDOW_BUILT
// Started without arguments and with its output redirected, a program with a window tries the
// window face. When there is no display to open it falls back to the command line: quietly when
// no display is named or the named one cannot be opened, and saying why when the window module is
// missing beside the executable.
TEST(CommandLine, RedirectedOutputWithoutAWindowFallsBackToTheCommandLine) {
    testing::TempFolder alone;
    const std::filesystem::path copy = alone.path() / "orvella-solarwinds-setup";
    std::filesystem::copy_file(kProgram, copy, std::filesystem::copy_options::overwrite_existing);

    struct Case {
        std::string label;
        std::string command;
        std::string output;
    } cases[] = {
        {"no display named",
         "env -u DISPLAY -u WAYLAND_DISPLAY -u GDK_BACKEND timeout 30 " + kProgram, kRootUsage},
        {"named display unreachable",
         "env -u WAYLAND_DISPLAY -u GDK_BACKEND DISPLAY=:4711 timeout 30 " + kProgram, kRootUsage},
        {"module missing",
         "env -u WAYLAND_DISPLAY -u GDK_BACKEND DISPLAY=:4711 timeout 30 " + copy.string(),
         "orvella-solarwinds-setup: the installer window cannot be loaded: "
         "orvella-window-gtk.so not found\n" +
             kRootUsage},
        {"opened from the Finder",
         "env -u DISPLAY -u WAYLAND_DISPLAY -u GDK_BACKEND timeout 30 " + kProgram +
             " -psn_0_1234567",
         kRootUsage},
    };
    for (const Case& c : cases) {
        auto [out, status] = runPiped(c.command);
        EXPECT_EQ(out, c.output) << c.label;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.label;
    }
}
#else
// A build without a window says so when it is started without arguments and its output is
// redirected, then runs the command line.
TEST(CommandLine, RedirectedOutputInABuildWithoutAWindowRunsTheCommandLine) {
    auto [out, status] = runPiped("env -u DISPLAY -u WAYLAND_DISPLAY timeout 30 " + kProgram);
    EXPECT_NE(out.find("this build has no installer window"), std::string::npos) << out;
    EXPECT_NE(out.find(kRootUsage), std::string::npos) << out;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
#endif

// With any argument the command line runs, whatever standard output is.
TEST(CommandLine, ArgumentsGetTheCommandLineWithRedirectedOutput) {
    auto [out, status] =
        runPiped("env -u DISPLAY -u WAYLAND_DISPLAY timeout 30 " + kProgram + " --version");
    EXPECT_EQ(out, ORVELLA_VERSION "\n");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace orvella
