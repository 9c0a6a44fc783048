// Which face a start gets, for the arguments and standard outputs a start can have.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/face_choice.h"

namespace orvella::cmd {
namespace {

TEST(FaceChoice, WindowOnlyForAStartWithoutArgumentsAndWithoutATerminal) {
    struct Case {
        std::vector<std::string> args;
        bool stdoutIsTerminal;
        bool window;
    };
    const Case cases[] = {
        {{}, false, true},
        {{"-psn_0_1234567"}, false, true},  // opened from the Finder
        {{}, true, false},
        {{"--help"}, false, false},
        {{"--version"}, false, false},
        {{"install", "-d", "https://orion:17774"}, false, false},
        {{""}, false, false},
        {{"-psn_0_1234567", "install"}, false, false},
        {{"-psn_0_1234567"}, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OpensWindow(c.args, c.stdoutIsTerminal), c.window)
            << testing::PrintToString(c.args) << " terminal " << c.stdoutIsTerminal;
    }
    EXPECT_TRUE(WithoutFinderArgument({"-psn_0_1"}).empty());
    EXPECT_EQ(WithoutFinderArgument({"install", "-psn_0_1"}),
              (std::vector<std::string>{"install", "-psn_0_1"}));
}

// On Windows the window is for Explorer's start (a console window of its own) or a start without
// any console; a shared console, arguments or a desktop nobody sees keep the command line.
TEST(FaceChoice, WindowsOpensTheWindowOnlyForADesktopStartWithoutArguments) {
    struct Case {
        std::vector<std::string> args;
        ConsoleStart start;
        bool visibleDesktop;
        bool window;
    };
    const Case cases[] = {
        {{}, ConsoleStart::Own, true, true},
        {{}, ConsoleStart::None, true, true},
        {{}, ConsoleStart::Shared, true, false},
        {{}, ConsoleStart::Own, false, false},
        {{}, ConsoleStart::None, false, false},
        {{"install"}, ConsoleStart::Own, true, false},
        {{"--help"}, ConsoleStart::None, true, false},
        {{"-psn_0_1234567"}, ConsoleStart::Own, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OpensWindowOnWindows(c.args, c.start, c.visibleDesktop), c.window)
            << testing::PrintToString(c.args) << " start " << static_cast<int>(c.start)
            << " visible " << c.visibleDesktop;
    }
}

}  // namespace
}  // namespace orvella::cmd
