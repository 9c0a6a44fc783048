// The composed line, as printed on standard output while logging is not set up (this test process
// never calls InitLogger).
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "forked_process.h"
#include "logging/log.h"

namespace orvella::logging {
namespace {

// Runs one log statement and returns its line, which the statement's position must name.
#define LOGGED_AT(statement) \
    [] {                     \
        statement;           \
        return __LINE__;     \
    }

// Redirects descriptor 1 itself to a file, so output is caught however the logger prints it. The
// capture lasts from construction to the first Stop, and the destructor ends it if a test leaves
// early.
class StdoutCapture {
  public:
    StdoutCapture() : file_(folder_.path() / "stdout") {
        // Text still in the stdio buffer belongs to the real output; unflushed, it would end up in
        // the capture file.
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, STDOUT_FILENO);
        ::close(fd);
    }
    ~StdoutCapture() { Stop(); }

    // The first call restores standard output and records that with saved_ = -1. Later calls, such
    // as the destructor's, just read the file again.
    std::string Stop() {
        if (saved_ >= 0) {
            // Must come before descriptor 1 is switched back, or a buffered line would go to the
            // real output and be missing from the result.
            std::fflush(stdout);
            ::dup2(saved_, STDOUT_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
        return testing::ReadFile(file_);
    }

  private:
    // Declared before file_, whose initial value is a path inside this folder.
    testing::TempFolder folder_;
    std::filesystem::path file_;
    int saved_ = -1;
};

struct ComposedCase {
    const char* name;
    // A lambda without captures, so it converts to a plain function pointer. It returns the line
    // its statement stands on.
    int (*log)();
    const char* composed;  // without the position
};

class ComposedLine : public ::testing::TestWithParam<ComposedCase> {};

TEST_P(ComposedLine, IsPrintedOnStandardOutputBeforeSetUp) {
    ASSERT_FALSE(LogConfigured());
    StdoutCapture capture;
    int line = GetParam().log();
    EXPECT_EQ(capture.Stop(), std::string(GetParam().composed) +
                                  " filename='log_format_test.cpp' line='" + std::to_string(line) +
                                  "'\n");
}

// Outside any other macro, so that each statement keeps its own line.
// clang-format off
const ComposedCase composedCases[] = {
    {"DebugIsPrintedToo", LOGGED_AT(Debugf("Installing solarwinds integration...")),
     "debug: Installing solarwinds integration..."},
    {"PercentWithoutArguments", LOGGED_AT(Infof("100% done, 5%s left")),
     "info: 100% done, 5%s left"},
    {"ErrorTextThroughFormat", LOGGED_AT(Errorf("%s", "Invalid credentials")),
     "error: Invalid credentials"},
    {"NumbersThroughFormat", LOGGED_AT(Debugf("Found %d alerts", 1200)),
     "debug: Found 1200 alerts"},
    {"MultiLineFailureMessage",
     LOGGED_AT(Errorf("Error Installing Orvella Integration:\r\n%s", "Bad URL")),
     "error: Error Installing Orvella Integration:\r\nBad URL"},
    {"KeyValueTextStaysInTheComposedLine",
     LOGGED_AT(Infof("Action %s", "swis://h/Orion/Orion.Actions/ActionID=42")),
     "info: Action swis://h/Orion/Orion.Actions/ActionID=42"},
    {"OneTrailingLineFeedDropped", LOGGED_AT(Infof("done\n\n")), "info: done\n"},
    {"LevelOutsideTheTable", LOGGED_AT(LogFormat("notice", "hello")), "notice: hello"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Messages, ComposedLine, ::testing::ValuesIn(composedCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(ExecutableName, StemDropsEverythingFromTheLastDot) {
    EXPECT_EQ(BasenameWindowsSafe("tool.bin"), "tool");
    EXPECT_EQ(BasenameWindowsSafe("orvella-solarwinds-setup"), "orvella-solarwinds-setup");
    EXPECT_EQ(BasenameWindowsSafe("archive.tar.gz"), "archive.tar");
    // The one dot is also the last one, so the whole name counts as extension and the stem is
    // empty.
    EXPECT_EQ(BasenameWindowsSafe(".log"), "");
    EXPECT_EQ(BasenameWindowsSafe(""), "");
}

TEST(ExecutableName, DefaultLogFileLiesBesideTheExecutable) {
    char buffer[4096] = {};
    // readlink adds no terminating zero. The buffer starts zeroed and its last byte is kept back,
    // so the path still ends as a C string.
    ASSERT_GT(::readlink("/proc/self/exe", buffer, sizeof buffer - 1), 0);
    std::filesystem::path self(buffer);
    // The name of this test's own executable; renaming the test target breaks this and the
    // expectations below.
    EXPECT_EQ(GetDefaultAppName(), "logging_tests");
    EXPECT_EQ(GetDefaultLogFile(), (self.parent_path() / "logging_tests.log").string());
    OrvellaLogParameters params = GetDefaultLogParams(true, false);
    EXPECT_EQ(params.AppName, "logging_tests");
    EXPECT_EQ(params.LogFilePath, GetDefaultLogFile());
    EXPECT_EQ(params.AppVersion, "dev");
    EXPECT_TRUE(params.Verbose);
    EXPECT_FALSE(params.Debug);
    EXPECT_EQ(params.MaxLogFileSize, 500);
    EXPECT_EQ(params.MaxLogFileAgeInDays, 28);
    EXPECT_EQ(params.MaxLogFileBackups, 3);
    EXPECT_EQ(params.FallbackLogFilePath, GetStateLogFile());
}

TEST(ExecutableName, FallbackLogFileLiesInTheUsersStateFolder) {
    const char* saved = std::getenv("XDG_STATE_HOME");
    // Copied at once, because the setenv below may invalidate the pointer that getenv returned.
    std::string restore = saved != nullptr ? saved : "";
    ::setenv("XDG_STATE_HOME", "/srv/state", 1);
    // The subfolder is a fixed name, while the file name follows the executable.
    EXPECT_EQ(GetStateLogFile(), "/srv/state/orvella-solarwinds-setup/logging_tests.log");
    EXPECT_EQ(GetDefaultLogParams(false, false).FallbackLogFilePath, GetStateLogFile());
    // Null means the variable was not set at all. It is then removed again, as an empty variable
    // is not the same as a missing one.
    if (saved != nullptr) {
        ::setenv("XDG_STATE_HOME", restore.c_str(), 1);
    } else {
        ::unsetenv("XDG_STATE_HOME");
    }
}

}  // namespace
}  // namespace orvella::logging
