// Prompting in the real program: what a person types at the prompts is what reaches the stand-in
// SWIS server, whatever arrives between the keys, and a run that gets no usable answer sends
// nothing.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "program_under_test.h"
#include "support/files.h"
#include "support/pty_process.h"
#include "support/swis_server_process.h"

extern char** environ;

namespace orvella {
namespace {

namespace fs = std::filesystem;
using testing::ExitResult;
using testing::PtyOptions;
using testing::PtyProcess;
using testing::SwisServerProcess;
using testing::TempFolder;

const std::string kInstalled = "Orvella SolarWinds integration installed\r\n";

// Polls `condition` until it holds; false after 15 s.
bool eventually(const std::function<bool()>& condition) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class Prompting : public ::testing::Test {
  protected:
    // No proxy variables; the stand-in server's certificate trusted through the environment, so
    // that no option but the ones a test gives is set.
    PtyOptions options() const {
        return {.env = {"ORVELLA_SW_CA_CERT=" + server.caCertFile()},
                .unsetEnv = {"HTTP_PROXY", "HTTPS_PROXY", "http_proxy", "https_proxy"},
                .separateStderr = true};
    }

    // The token as the created trigger action's URL carries it.
    bool serverHoldsToken(const std::string& token) const {
        return server.state().dump().find("access_token=" + token) != std::string::npos;
    }

    static testing::SwisServerOptions twoAlerts() {
        testing::SwisServerOptions two;
        two.alerts = 2;
        return two;
    }

    SwisServerProcess server{twoAlerts()};
};

// The log rotates on the hang-up signal while a prompt waits; the prompt keeps waiting and the
// answers typed afterwards, plain and masked, are the ones used.
TEST_F(Prompting, HangUpSignalAtAPromptIsNotAnAnswer) {
    TempFolder folder;
    const fs::path program = folder.path() / "orvella-solarwinds-setup";
    fs::copy_file(kProgram, program);
    testing::WriteFile(folder.path() / "orvella-solarwinds-setup.log", "earlier line\n");
    auto rotations = [&] { return testing::ListFolder(folder.path()).size() - 2; };

    PtyProcess p(program.string(), {"install"}, options());
    ASSERT_TRUE(p.WaitFor(prompt("ov_api_token", "Orvella API Token")));
    ::kill(p.Pid(), SIGHUP);
    ASSERT_TRUE(eventually([&] { return rotations() == 1; })) << "the log was rotated";
    p.Write("the-token\r");
    ASSERT_TRUE(p.WaitFor(prompt("ov_app_key", "Orvella App Key")));
    p.Write("the-key\r");
    ASSERT_TRUE(p.WaitFor(prompt("sw_password", "SolarWinds Password")));
    ASSERT_TRUE(p.WaitForSettings(echoOff));
    const std::string& password = server.adminPassword();
    p.Write(password.substr(0, 3));
    ASSERT_TRUE(p.WaitFor("***"));
    ::kill(p.Pid(), SIGHUP);
    ASSERT_TRUE(eventually([&] { return rotations() == 2; }));
    p.Write(password.substr(3) + "\r");
    ASSERT_TRUE(p.WaitFor(prompt("sw_server_url", "SolarWinds Server URL")));
    p.Write(server.baseUrl() + "\r");
    ASSERT_TRUE(p.WaitFor(prompt("sw_username", "SolarWinds Username")));
    p.Write(server.adminUser() + "\r");

    ExitResult end = p.Wait(std::chrono::seconds(60));
    EXPECT_TRUE(end.Exited(0)) << p.Output() << p.Stderr();
    EXPECT_TRUE(p.Output().ends_with(kInstalled)) << p.Output();
    EXPECT_TRUE(serverHoldsToken("the-token"));
}

// End of input at a prompt, plain or masked, typed (Ctrl-D) or because standard input is closed,
// ends the command with one plain error line and sends nothing.
TEST_F(Prompting, EndOfInputAtAPromptFailsBeforeAnyRequest) {
    const std::string url = server.baseUrl();
    const struct {
        std::string label;
        std::string program;
        std::vector<std::string> args;
        std::string name, help;
        std::string keys;  // typed at the prompt
    } cases[] = {
        {"Ctrl-D, plain",
         kProgram,
         {"install", "-d", url, "-u", "admin", "-p", "pw", "-k", "key"},
         "ov_api_token",
         "Orvella API Token",
         "\x04"},
        {"Ctrl-D, masked",
         kProgram,
         {"uninstall", "-d", url, "-u", "admin"},
         "sw_password",
         "SolarWinds Password",
         "\x04"},
        {"Ctrl-D after a typed and erased key, masked",
         kProgram,
         {"uninstall", "-d", url, "-u", "admin"},
         "sw_password",
         "SolarWinds Password",
         "x\x7f\x04"},
        {"standard input closed",
         "/bin/sh",
         {"-c", "exec \"$0\" \"$@\" </dev/null", kProgram, "install", "-d", url, "-u", "admin",
          "-p", "pw", "-t", "token"},
         "ov_app_key",
         "Orvella App Key",
         ""},
    };
    for (const auto& c : cases) {
        PtyProcess p(c.program, c.args, options());
        ASSERT_TRUE(p.WaitFor(prompt(c.name, c.help))) << c.label << p.Output() << p.Stderr();
        if (c.name == "sw_password") {
            ASSERT_TRUE(p.WaitForSettings(echoOff)) << c.label;
        }
        p.Write(c.keys);
        EXPECT_TRUE(p.Wait().Exited(1)) << c.label;
        EXPECT_EQ(p.Stderr(), "Error: no answer for '" + c.name + "': input ended\n") << c.label;
        EXPECT_EQ(p.OutputSinceMatch().find("Please enter"), std::string::npos) << c.label;
        auto settings = p.TerminalSettings();
        ASSERT_TRUE(settings);
        EXPECT_TRUE(settings->c_lflag & ECHO) << c.label << ": the terminal is restored";
        EXPECT_EQ(server.requests(), nlohmann::json::array()) << c.label;
    }
}

// The server URL, user name, token and app key are never empty: given empty (or blank) on the
// command line, or answered empty when standard input is no terminal to ask again, the command
// fails naming the option and sends nothing.
TEST_F(Prompting, EmptyValuesAreRefusedBeforeAnyRequest) {
    const std::vector<std::string> given = {"install", "-d", server.baseUrl(), "-u", "admin", "-p",
                                            "pw",      "-t", "token",          "-k", "key"};
    auto with = [&](const std::string& option, const std::string& value) {
        std::vector<std::string> args = given;
        *(std::find(args.begin(), args.end(), option) + 1) = value;
        return args;
    };
    const struct {
        std::vector<std::string> args;
        std::string name;
    } cases[] = {
        {with("-d", ""), "sw_server_url"},
        {with("-d", "  "), "sw_server_url"},
        {with("-u", ""), "sw_username"},
        {with("-t", ""), "ov_api_token"},
        {with("-k", " \t"), "ov_app_key"},
        // No terminal on standard input: an empty answer is not asked again.
        {{"-c", "printf '\\n' | exec \"$0\" \"$@\"", kProgram, "install", "-d", server.baseUrl(),
          "-p", "pw", "-t", "token", "-k", "key"},
         "sw_username"},
    };
    for (const auto& c : cases) {
        bool piped = c.args[0] == "-c";
        PtyProcess p(piped ? "/bin/sh" : kProgram, c.args, options());
        std::string label = ::testing::PrintToString(c.args);
        EXPECT_TRUE(p.Wait().Exited(1)) << label;
        EXPECT_EQ(p.Stderr(), "Error: '" + c.name + "' must not be empty\n") << label;
        EXPECT_EQ(p.Output(), piped ? prompt("sw_username", "SolarWinds Username") : "") << label;
        EXPECT_EQ(server.requests(), nlohmann::json::array()) << label;
    }
}

// On a terminal a blank answer is refused with the reason and asked again; a password pasted with
// a CR LF line end does not answer the next prompt with its LF; blanks around a URL given on the
// command line are dropped.
TEST_F(Prompting, TerminalAnswersAreTheOnesUsed) {
    PtyProcess p(
        kProgram,
        {"install", "-d", "  " + server.baseUrl() + " ", "-t", "the-token", "-k", "the-key"},
        options());
    ASSERT_TRUE(p.WaitFor(prompt("sw_password", "SolarWinds Password")));
    ASSERT_TRUE(p.WaitForSettings(echoOff));
    p.Write(server.adminPassword() + "\r\n");
    ASSERT_TRUE(p.WaitFor(prompt("sw_username", "SolarWinds Username")));
    p.Write("   \r");
    ASSERT_TRUE(p.WaitFor("'sw_username' must not be empty\n" +
                          prompt("sw_username", "SolarWinds Username")))
        << p.Output();
    p.Write(server.adminUser() + "\r");

    ExitResult end = p.Wait(std::chrono::seconds(60));
    EXPECT_TRUE(end.Exited(0)) << p.Output() << p.Stderr();
    EXPECT_TRUE(p.Output().ends_with(kInstalled)) << p.Output();
    const std::string& shown = p.Output();
    EXPECT_EQ(shown.find("must not be empty"), shown.rfind("must not be empty"))
        << "refused once, for the blank answer only: " << shown;
    EXPECT_TRUE(serverHoldsToken("the-token"));
}

#ifdef ORVELLA_TEST_WINDOW_BUILT
// Runs `argv` (looked up on PATH) in a new session, so without a controlling terminal, with its
// standard streams from and to the given files; returns its wait status.
int runInNewSession(std::vector<std::string> argv, std::vector<std::string> env, const fs::path& in,
                    const fs::path& out, const fs::path& err) {
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    auto pointers = [](std::vector<std::string>& texts) {
        std::vector<char*> result;
        for (std::string& text : texts) result.push_back(text.data());
        result.push_back(nullptr);
        return result;
    };
    std::vector<char*> args = pointers(argv);
    std::vector<char*> envp = pointers(env);
    pid_t pid = -1;
    int spawned = ::posix_spawnp(&pid, args[0], &files, &attributes, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) return -1;
    int status = -1;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// With standard output redirected and no display, the program runs its command line. The person
// at the terminal still sees every prompt and the masked echo there, and the redirected output
// holds the outcome line alone.
TEST_F(Prompting, RedirectedOutputKeepsThePromptsOnTheTerminal) {
    TempFolder folder;
    const fs::path outcome = folder.path() / "outcome.txt";
    PtyOptions opts = options();
    opts.env.push_back("OUTCOME=" + outcome.string());
    opts.unsetEnv.insert(opts.unsetEnv.end(), {"DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND"});
    PtyProcess p("/bin/sh",
                 {"-c", "exec \"$0\" \"$@\" >\"$OUTCOME\"", kProgram, "install", "-d",
                  server.baseUrl(), "-t", "the-token", "-k", "the-key"},
                 opts);
    ASSERT_TRUE(p.WaitFor(prompt("sw_password", "SolarWinds Password"))) << p.Output();
    ASSERT_TRUE(p.WaitForSettings(echoOff));
    p.Write(server.adminPassword() + "\r");
    ASSERT_TRUE(p.WaitFor(std::string(server.adminPassword().size(), '*') + "\n"));
    ASSERT_TRUE(p.WaitFor(prompt("sw_username", "SolarWinds Username")));
    p.Write(server.adminUser() + "\r");

    ExitResult end = p.Wait(std::chrono::seconds(60));
    EXPECT_TRUE(end.Exited(0)) << p.Output() << p.Stderr();
    EXPECT_EQ(testing::ReadFile(outcome), kInstalled);
    EXPECT_EQ(p.Output().find("installed"), std::string::npos) << p.Output();
    EXPECT_EQ(p.Stderr(), "");
    EXPECT_TRUE(serverHoldsToken("the-token"));
}

// The same without a controlling terminal (a new session, answers piped in): the prompts and the
// echo go to standard error.
TEST_F(Prompting, RedirectedOutputWithoutATerminalPromptsOnStandardError) {
    TempFolder folder;
    const fs::path input = folder.path() / "input.txt";
    const fs::path out = folder.path() / "out.txt";
    const fs::path err = folder.path() / "err.txt";
    testing::WriteFile(input, server.adminPassword() + "\n" + server.adminUser() + "\n");

    std::vector<std::string> argv = {"timeout",        "60", kProgram,    "install", "-d",
                                     server.baseUrl(), "-t", "the-token", "-k",      "the-key"};
    std::vector<std::string> env = {"ORVELLA_SW_CA_CERT=" + server.caCertFile()};
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        static const std::vector<std::string> dropped = {
            "DISPLAY",     "WAYLAND_DISPLAY", "GDK_BACKEND", "HTTP_PROXY",
            "HTTPS_PROXY", "http_proxy",      "https_proxy", "ORVELLA_SW_CA_CERT"};
        if (std::find(dropped.begin(), dropped.end(), name) == dropped.end()) env.push_back(entry);
    }
    int status = runInNewSession(argv, env, input, out, err);

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testing::ReadFile(err);
    EXPECT_EQ(testing::ReadFile(out), kInstalled);
    EXPECT_EQ(testing::ReadFile(err), prompt("sw_password", "SolarWinds Password") +
                                          std::string(server.adminPassword().size(), '*') +
                                          prompt("sw_username", "SolarWinds Username"));
    EXPECT_TRUE(serverHoldsToken("the-token"));
}
#endif

}  // namespace
}  // namespace orvella
