#include "platform/process.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace orvella::platform {
namespace {

TEST(ExecutablePath, IsTheAbsolutePathOfThisTestProgram) {
    std::filesystem::path self = std::filesystem::canonical("/proc/self/exe");
    EXPECT_EQ(ExecutablePath(), self.string());
    EXPECT_EQ(self.filename(), "platform_tests");
}

TEST(Terminal, APipeIsNoTerminalAndHasNoWidth) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    EXPECT_FALSE(IsTerminal(fds[1]));
    EXPECT_EQ(TerminalColumns(fds[1]), 0);
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace
}  // namespace orvella::platform
