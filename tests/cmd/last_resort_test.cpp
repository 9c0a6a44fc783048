// An exception nothing else caught ends the run as a failure does: a line on standard error and
// exit status 1, never abort's status (3 on Windows) or a signal.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "cmd/last_resort.h"

namespace orvella::cmd {
namespace {

TEST(LastResort, AnExceptionCaughtInMainIsReportedAndEndsWithStatusOne) {
    ::testing::internal::CaptureStderr();
    int status = ReportUnexpectedFailure(
        std::make_exception_ptr(std::runtime_error("cannot convert J\x1b[31mrgen")));
    std::string shown = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    // The exception's own text may carry a path or a server's words: no control character passes.
    EXPECT_EQ(shown, "orvella-solarwinds-setup: unexpected failure: cannot convert J?[31mrgen\n");
}

TEST(LastResort, SomethingThrownThatIsNoStandardExceptionIsStillReported) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ReportUnexpectedFailure(std::make_exception_ptr(42)), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "orvella-solarwinds-setup: unexpected failure: an unknown exception\n");
}

// Thrown on a thread of the program's own, no catch in main can reach it: the terminate handler
// reports it and ends the process with status 1.
TEST(LastResortDeathTest, AnExceptionEscapingAThreadEndsTheProcessWithStatusOne) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            EndTerminationsAsFailures();
            std::thread([] { throw std::logic_error("escaped"); }).join();
        },
        ::testing::ExitedWithCode(1), "unexpected failure: escaped");
}

}  // namespace
}  // namespace orvella::cmd
