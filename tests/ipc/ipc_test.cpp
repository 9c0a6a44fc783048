// The bridge object: what each page call does on the host side.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ipc/ipc.h"
#include "solarwinds/client.h"
#include "window/fake_shell.h"

namespace orvella::ipc {
namespace {

// The form's values the bridge keeps, in the page's order.
std::vector<std::string> formFields(const IPC& bridge) {
    const FormValues& form = bridge.Form();
    return {form.server.URL,    form.server.Username, form.server.Password,
            form.target.AppKey, form.target.APIToken, form.target.OrvellaApiUrl};
}

// A bridge bound into a shell without a window, as the installer window binds it.
class BoundBridge : public ::testing::Test {
  protected:
    // Six distinct old values go in first, so a test can tell a field that was replaced or emptied
    // from one that was left alone.
    void SetUp() override {
        bridge.SetView(&shell);
        shell.Bind("ipc", bridge.HostObject());
        call(R"({"method":"saveConnectionDetails",)"
             R"("args":["old url","old user","old password","old key","old token","old api"]})");
    }
    // Post only queues the message and RunQueued then runs it, so the effects of the call can be
    // checked as soon as this returns.
    void call(const std::string& message) {
        shell.Post("ipc", message);
        shell.RunQueued();
    }

    testing::FakeShell shell;
    // Declared before the bridge, which is constructed from it. Members are built in declaration
    // order and destroyed in reverse, so the shell and this object also outlive the bridge.
    installer::RunContext run{{}};
    IPC bridge{run};
};

TEST_F(BoundBridge, SaveConnectionDetailsReplacesTheWholeRecord) {
    // Each position has its own letter, so two swapped arguments would show up as a wrong order.
    call(R"({"method":"saveConnectionDetails","args":["u","n","p","k","t","o"]})");
    EXPECT_EQ(formFields(bridge), (std::vector<std::string>{"u", "n", "p", "k", "t", "o"}));
}

TEST_F(BoundBridge, SaveConnectionDetailsTakesTextsAsTheyCome) {
    // Blanks, the trailing slash and the percent sign must come through unchanged; a JSON null is
    // stored as an empty text.
    call(R"({"method":"saveConnectionDetails","args":[" https://h:1/ ","",null,"%s"," ",""]})");
    EXPECT_EQ(formFields(bridge),
              (std::vector<std::string>{" https://h:1/ ", "", "", "%s", " ", ""}));
}

TEST_F(BoundBridge, SaveConnectionDetailsWithTwoArgumentsEmptiesTheOtherFour) {
    // Arguments that are left out overwrite too: "old password" and the three target values must
    // be gone, not kept from the earlier call.
    call(R"({"method":"saveConnectionDetails","args":["u","n"]})");
    EXPECT_EQ(formFields(bridge), (std::vector<std::string>{"u", "n", "", "", "", ""}));
}

TEST_F(BoundBridge, SaveConnectionDetailsWithANumberLeavesTheRecordAlone) {
    // The bad value comes last on purpose. If the texts were stored one by one, the first field
    // would already be "u" when the number was met; "old url" shows that the call is taken whole
    // or not at all.
    call(R"({"method":"saveConnectionDetails","args":["u","n","p","k","t",443]})");
    EXPECT_EQ(formFields(bridge)[0], "old url");
    EXPECT_EQ(formFields(bridge)[5], "old api");
}

TEST_F(BoundBridge, CallsTakeEffectInThePageOrder) {
    // Posted without call(), so both messages wait in the queue together and the record still
    // holds the old value until RunQueued. The later message has to win.
    shell.Post("ipc", R"({"method":"saveConnectionDetails","args":["first"]})");
    shell.Post("ipc", R"({"method":"saveConnectionDetails","args":["second"]})");
    EXPECT_EQ(bridge.Form().server.URL, "old url");
    shell.RunQueued();
    EXPECT_EQ(bridge.Form().server.URL, "second");
}

TEST_F(BoundBridge, LogWritesThePageTextAsPlainTextWithoutItsTrailingLineFeed) {
    ::testing::internal::CaptureStdout();
    // In the raw string the \n is two characters, which JSON decoding turns into a line feed. The
    // percent sequences must not be treated as a format.
    call(R"({"method":"log","args":["100%d 50% done %s\n"]})");
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The text runs straight on to the filename field, which shows that the line feed between them
    // was removed.
    EXPECT_NE(out.find("debug: 100%d 50% done %s filename="), std::string::npos) << out;
    EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
}

TEST_F(BoundBridge, EveryReadyCallLogsAndCallsTheReadyCallback) {
    int readyCalls = 0;
    bridge.SetReadyCallback([&] { ++readyCalls; });
    ::testing::internal::CaptureStdout();
    call(R"({"method":"ready","args":[]})");
    // A surplus argument neither stops the call nor changes its effect.
    call(R"({"method":"ready","args":["ignored"]})");
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(readyCalls, 2);
    const auto first = out.find("info: Document is ready... filename=");
    // Has to stop the test here: with npos, first + 1 would wrap to 0 and the next search would
    // start from the beginning again.
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_NE(out.find("info: Document is ready... filename=", first + 1), std::string::npos);
}

TEST(IPC, ReadyWithoutCallbackOnlyLogs) {
    installer::RunContext run{{}};
    IPC bridge{run};
    ::testing::internal::CaptureStdout();
    // Called directly, with no view set and no callback, so the missing callback has to be
    // tolerated.
    bridge.Ready();
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("Document is ready..."),
              std::string::npos);
}

Status untrustedCertificate() {
    Error error{"Cannot reach SolarWinds server (during alert fetch)", Cause::UntrustedCertificate};
    // The quote in the subject has to be escaped in the script. The third text, the certificate
    // itself, does not appear in the expected script; only the fingerprint and the subject do.
    error.certificate = PeerCertificate{"AB:CD", "CN=it's</p>", "-----BEGIN CERTIFICATE-----"};
    return std::unexpected(error);
}

TEST(CompletionScript, CallsThePageFunctionOfTheOutcome) {
    struct Case {
        const char* workflow;
        Status outcome;
        const char* expected;
    };
    // The workflow name is the prefix of the page function and the outcome picks its ending. An
    // empty Status is a success and passes no argument; a failure passes its message, with quotes,
    // backslashes and line feeds escaped. The 7 given with TimedOut comes back in the hint as
    // "within 7 seconds".
    const Case cases[] = {
        {"install", {}, "installSuccess()"},
        {"uninstall", {}, "uninstallSuccess()"},
        {"install", Fail("Cannot reach SolarWinds server (during alert fetch)"),
         "installError('Cannot reach SolarWinds server (during alert fetch)')"},
        {"uninstall", Fail("Error parsing response from SolarWinds server"),
         "uninstallError('Error parsing response from SolarWinds server')"},
        {"install", Fail("it's \\ broken\n"), R"(installError('it\'s \\ broken\n'))"},
        // A failure whose cause is known carries its hint as a second argument.
        {"uninstall",
         Fail("Cannot reach SolarWinds server (during action fetch)", Cause::AuthenticationRefused),
         "uninstallError('Cannot reach SolarWinds server (during action fetch)', 'Hint: the "
         "SolarWinds server refused the user name or password.')"},
        {"install", Fail("Cannot reach SolarWinds server (during alert fetch)", Cause::TimedOut, 7),
         "installError('Cannot reach SolarWinds server (during alert fetch)', 'Hint: the "
         "SolarWinds server did not answer within 7 seconds.')"},
        // An untrusted certificate the server presented goes to the page as a third argument,
        // its texts as escaped literals: the subject is the server's to choose.
        {"install", untrustedCertificate(),
         "installError('Cannot reach SolarWinds server (during alert fetch)', 'Hint: this "
         "machine does not trust the server\\'s certificate; compare its fingerprint with the "
         "server\\'s.', {sha256: 'AB:CD', subject: 'CN=it\\'s</p>'})"},
    };
    for (const auto& c : cases) EXPECT_EQ(CompletionScript(c.workflow, c.outcome), c.expected);
}

}  // namespace
}  // namespace orvella::ipc
