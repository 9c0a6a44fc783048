// Entry point of the Windows build: the command line alone. The installer window is not built for
// Windows, so a start without arguments (a double-click in Explorer) says so on standard error and
// runs the command line, as a Linux build without its window does. Started by a double-click, the
// program has a console window of its own that closes when it ends: it waits for Enter after its
// usage or outcome, so that they can be read. Started from a console or a script it never waits.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cmd/command_line.h"
#include "cmd/last_resort.h"
#include "installer/run_context.h"
#include "platform/console_win.h"
#include "platform/descriptors.h"
#include "platform/fd_output.h"

namespace {

// The one plain line where the window would open.
constexpr const char* kNoWindow =
    "orvella-solarwinds-setup: this build has no installer window; the command line runs "
    "instead.\n";

int run(const std::vector<std::string>& args) {
    using namespace orvella;
    if (!args.empty()) return cmd::Execute(ORVELLA_VERSION, args);
    // As for the window face: a setting the environment gets wrong stops the start.
    Result<std::unique_ptr<installer::RunContext>> checked = installer::OpenRun();
    if (!checked) {
        platform::WriteAll(platform::kStandardError,
                           "orvella-solarwinds-setup: " + checked.error().text + "\n");
        return 1;
    }
    checked->reset();
    platform::WriteAll(platform::kStandardError, kNoWindow);
    return cmd::Execute(ORVELLA_VERSION, args);
}

// Every exception is caught: an uncaught one would end the program through abort, with status 3.
int runCaught() {
    try {
        return run(orvella::platform::Utf8Arguments());
    } catch (...) {
        return orvella::cmd::ReportUnexpectedFailure(std::current_exception());
    }
}

}  // namespace

int main() {
    using namespace orvella;
    cmd::EndTerminationsAsFailures();
    platform::PrepareConsole();
    platform::EndOnConsoleInterrupt();
    bool ownConsole = platform::AloneOnOwnConsole();
    int status = runCaught();
    std::fflush(nullptr);
    if (ownConsole) platform::WaitForEnter();
    return status;
}
