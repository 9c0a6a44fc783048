// The portable part of the window shell: when and in which order the page's calls run, and how a
// confirmation request is answered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "window/fake_shell.h"

namespace orvella::window {
namespace {

using testing::FakeShell;

// The text goes between the quotes unescaped, so it must hold no quote or backslash. logCall("1")
// gives {"method":"log","args":["1"]}.
std::string logCall(const std::string& text) {
    return R"({"method":"log","args":[")" + text + R"("]})";
}

class ShellCalls : public ::testing::Test {
  protected:
    void SetUp() override {
        HostObject object{{{"log", 1, [this](const std::vector<std::string>& args) {
                                ran.push_back(args[0]);
                                // Running the queue from inside a running call imitates a handler
                                // that opens a dialog. The entries before and after it bracket
                                // whatever the nested loop lets through, so a call that overtook
                                // this one would show up between them.
                                if (args[0] == "nest") shell.RunQueued();  // a nested event loop
                                if (args[0] == "nest") ran.push_back("nest ended");
                            }}}};
        shell.Bind("ipc", std::move(object));
    }

    FakeShell shell;
    std::vector<std::string> ran;
};

TEST_F(ShellCalls, RunLaterOneAtATimeInTheOrderPosted) {
    for (const char* text : {"1", "2", "3", "4", "5"}) shell.Post("ipc", logCall(text));
    EXPECT_TRUE(ran.empty()) << "a call must not run inside the callback that received it";
    // Post only queues. The calls run here, one after another, and the check before this line
    // would fail if any had run at once.
    shell.RunQueued();
    EXPECT_EQ(ran, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
}

TEST_F(ShellCalls, NextCallWaitsForACallThatSpinsANestedLoop) {
    shell.Post("ipc", logCall("nest"));
    shell.Post("ipc", logCall("after"));
    shell.RunQueued();
    // "after" was already queued when the nested loop ran, so its place behind "nest ended" shows
    // that it waited for the outer call to return.
    EXPECT_EQ(ran, (std::vector<std::string>{"nest", "nest ended", "after"}));
}

TEST_F(ShellCalls, DroppedAndForeignMessagesRunNothing) {
    // Three messages that must be dropped: an argument that is a number and not text, a handler
    // name that was never bound, and text that is not JSON. The valid call behind them shows that
    // a dropped message does not block the queue.
    shell.Post("ipc", R"({"method":"log","args":[5]})");
    shell.Post("other", logCall("x"));
    shell.Post("ipc", "not a call");
    shell.Post("ipc", logCall("kept"));
    shell.RunQueued();
    EXPECT_EQ(ran, (std::vector<std::string>{"kept"}));
}

TEST_F(ShellCalls, CallsPostedDuringAConfirmationWaitUntilItIsAnswered) {
    shell.Post("ipc", logCall("before"));
    // "before" is still queued when the question arrives and "during" joins it while the question
    // is open. The nested RunQueued must run neither; the RunQueued after the answer runs both, in
    // the order posted.
    shell.SetConfirmPresenter([this](const std::string& question) {
        ran.push_back("asked: " + question);
        shell.Post("ipc", logCall("during"));
        shell.RunQueued();  // the alert's nested loop
        ran.push_back("answered");
        return true;
    });
    EXPECT_TRUE(shell.AnswerConfirmation("Sure?"));
    shell.RunQueued();
    EXPECT_EQ(ran, (std::vector<std::string>{"asked: Sure?", "answered", "before", "during"}));
}

TEST(ShellConfirmation, PresenterAnswersBothWaysAndEmptyPresenterRestoresTheNativeAlert) {
    FakeShell shell;
    std::vector<std::string> nativeQuestions;
    shell.nativeAlert = [&](const std::string& question) {
        nativeQuestions.push_back(question);
        return true;
    };
    // The answer depends on the question, so one presenter shows that both true and false come
    // back unchanged.
    shell.SetConfirmPresenter([](const std::string& question) { return question == "yes?"; });
    EXPECT_TRUE(shell.AnswerConfirmation("yes?"));
    EXPECT_FALSE(shell.AnswerConfirmation("no?"));
    EXPECT_TRUE(nativeQuestions.empty());
    // An empty function removes the presenter, so the next question reaches nativeAlert, which had
    // seen none until then.
    shell.SetConfirmPresenter({});
    EXPECT_TRUE(shell.AnswerConfirmation("native?"));
    EXPECT_EQ(nativeQuestions, (std::vector<std::string>{"native?"}));
}

TEST(ShellBind, GivesThePageAScriptPostingToTheHandlerOfTheSameName) {
    FakeShell shell;
    shell.Bind("ipc", HostObject{{{"ready", 0, {}}}});
    ASSERT_EQ(shell.pageScripts.size(), 1u);
    EXPECT_NE(shell.pageScripts[0].find("window.webkit.messageHandlers['ipc'].postMessage"),
              std::string::npos);
}

TEST(ShellStyleSheet, AddsTheTextAsAStyleElementAtTheEndOfTheHead) {
    FakeShell shell;
    shell.AddStyleSheet("p::after { content: 'it\\'s'; }\n");
    ASSERT_EQ(shell.scripts.size(), 1u);
    const std::string& script = shell.scripts[0];
    EXPECT_NE(script.find(R"(textContent = 'p::after { content: \'it\\\'s\'; }\n';)"),
              std::string::npos)
        << script;
    EXPECT_NE(script.find("document.head"), std::string::npos);
    EXPECT_NE(script.find("appendChild"), std::string::npos);
}

}  // namespace
}  // namespace orvella::window
