#include "cmd/last_resort.h"

#include <cstdlib>
#include <string>

#include "platform/fd_output.h"
#include "logging/log.h"
#include "platform/descriptors.h"

namespace orvella::cmd {
namespace {

// What the exception says, with control characters shown as '?': it may carry a path or a
// server's text, and only the program's own texts may drive the terminal.
std::string describe(std::exception_ptr failure) {
    std::string what = "an unknown exception";
    try {
        if (failure) std::rethrow_exception(failure);
        what = "the run was ended without an exception";
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    for (char& c : what) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    return what;
}

[[noreturn]] void onTerminate() {
    std::_Exit(ReportUnexpectedFailure(std::current_exception()));
}

}  // namespace

int ReportUnexpectedFailure(std::exception_ptr failure) noexcept {
    try {
        std::string line = "unexpected failure: " + describe(failure);
        platform::WriteAll(platform::kStandardError, "orvella-solarwinds-setup: " + line + "\n");
        if (logging::LogConfigured()) logging::Errorf("%s", line);
    } catch (...) {
    }
    return kUnexpectedFailureStatus;
}

void EndTerminationsAsFailures() {
    std::set_terminate(onTerminate);
}

}  // namespace orvella::cmd
