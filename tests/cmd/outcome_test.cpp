// How a command's outcome reaches standard output: the failure's text with the server's control
// characters written out, and a write that loses the outcome counted as a failure.
#include "cmd/outcome.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "support/files.h"

namespace orvella {
namespace {

// Standard output and standard error sent to `out` and `err` while the object lives.
class Redirected {
  public:
    Redirected(const std::string& out, const std::string& err)
        : savedOut_(::dup(1)), savedErr_(::dup(2)) {
        reopen(1, out);
        reopen(2, err);
    }
    ~Redirected() {
        ::dup2(savedOut_, 1);
        ::dup2(savedErr_, 2);
        ::close(savedOut_);
        ::close(savedErr_);
    }
    Redirected(const Redirected&) = delete;
    Redirected& operator=(const Redirected&) = delete;

  private:
    static void reopen(int fd, const std::string& path) {
        int opened = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(opened, 0) << path;
        ::dup2(opened, fd);
        ::close(opened);
    }
    int savedOut_;
    int savedErr_;
};

const cmd::OutcomeTexts kTexts{.failure = "Error Installing Orvella Integration",
                               .success = "Orvella SolarWinds integration installed"};

TEST(ReportOutcome, TheFailureTextIsWrittenWithItsControlsEscaped) {
    testing::TempFolder folder;
    const auto out = (folder.path() / "out").string();
    int status = 0;
    {
        Redirected redirected(out, (folder.path() / "err").string());
        status =
            cmd::ReportOutcome(Fail("T is not an HTTP request action (its type is \"\x1b[2J\xc2\x9b"
                                    "1m\")"),
                               kTexts);
    }
    EXPECT_EQ(status, 1);
    // The log, not set up here, writes its own line after it.
    const std::string written = testing::ReadFile(out);
    EXPECT_TRUE(
        written.starts_with("Error Installing Orvella Integration:\r\n"
                            R"(T is not an HTTP request action (its type is )"
                            R"("\x1b[2J\u009b1m"))"))
        << written;
}

// /dev/full takes nothing: the outcome is lost, and the command fails though its work was done.
TEST(ReportOutcome, AnOutcomeThatCannotBeWrittenFailsTheCommand) {
    testing::TempFolder folder;
    const auto err = (folder.path() / "err").string();
    int succeeded = 0;
    int failed = 0;
    {
        Redirected redirected("/dev/full", err);
        succeeded = cmd::ReportOutcome({}, kTexts);
        failed = cmd::ReportOutcome(Fail("Cannot reach SolarWinds server"), kTexts);
    }
    EXPECT_EQ(succeeded, 1);
    EXPECT_EQ(failed, 1);
    EXPECT_NE(
        testing::ReadFile(err).find("Error: the result could not be written to standard output\n"),
        std::string::npos);
}

}  // namespace
}  // namespace orvella
