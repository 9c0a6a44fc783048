// The end of a run that met an exception nothing else caught (a library's, or one from the
// standard library on input nobody foresaw). The program's errors are values, so this is a fault;
// but a fault must not end the run as a crash would: abort's status is 3 on Windows, which scripts
// read as "not complete", and a signal on POSIX systems. Such a run ends as any failed run does:
// a line on standard error, the same line in the log, exit status 1.
#pragma once

#include <exception>

namespace orvella::cmd {

// The exit status of a run ended by an unexpected exception.
inline constexpr int kUnexpectedFailureStatus = 1;

// Reports `failure` on standard error and in the log (when the log is set up) and gives
// kUnexpectedFailureStatus. Never throws.
int ReportUnexpectedFailure(std::exception_ptr failure) noexcept;

// Makes std::terminate report the exception that caused it, if any, as above and end the process
// with kUnexpectedFailureStatus: for an exception escaping a thread of the program's own, where no
// catch in `main` can reach it. Called first thing in `main`.
void EndTerminationsAsFailures();

}  // namespace orvella::cmd
