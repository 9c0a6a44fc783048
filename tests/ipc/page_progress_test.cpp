// The steps of a workflow's progress reaching the page: as scripts run on the UI thread, in the
// order they were shown, the count passed to the bar beside the text when there is one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ipc/page_progress.h"
#include "window/fake_shell.h"

namespace orvella::ipc {
namespace {

TEST(PageProgress, EachStepBecomesOneScriptOnTheUiThreadInOrder) {
    testing::FakeShell shell;
    const installer::ProgressPacer::Show show = ShowProgressIn(shell);
    show({"Checking actions", 0, 0});
    show({"Assigning actions", 3, 10});
    show({"Assigning actions", 4, 10});
    EXPECT_TRUE(shell.scripts.empty()) << "scripts run on the UI thread, not in the reporting task";
    shell.RunQueued();
    EXPECT_EQ(shell.scripts, (std::vector<std::string>{
                                 "setProgress('Checking actions')",
                                 "setProgress('Assigning actions: 3/10', 3, 10)",
                                 "setProgress('Assigning actions: 4/10', 4, 10)",
                             }));
}

TEST(PageProgress, TheTextIsAnEscapedLiteralAndTheCountPlainNumbers) {
    struct Case {
        const char* text;
        std::size_t done, total;
        const char* script;
    };
    const Case cases[] = {
        {"Checking actions", 7, 0, "setProgress('Checking actions')"},
        {"it's \\ \"quoted\": 12/600", 12, 600,
         R"(setProgress('it\'s \\ "quoted": 12/600', 12, 600))"},
    };
    for (const Case& c : cases) EXPECT_EQ(ProgressScript(c.text, c.done, c.total), c.script);
}

}  // namespace
}  // namespace orvella::ipc
