// Entry point of the Windows build. A start from the desktop without arguments (a double-click in
// Explorer, which gives a console program a console window of its own, or a launcher that starts it
// without any console) opens the installer window and lets the console go, so that its window
// closes; every other start runs the command line exactly as before. Started by a double-click
// without a window to show (no desktop), the program has its console still: it waits for Enter
// after its usage or outcome, so that they can be read. Started from a console or a script it never
// waits.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cmd/command_line.h"
#include "cmd/face_choice.h"
#include "cmd/last_resort.h"
#include "gui/installer_window_win32.h"
#include "installer/run_context.h"
#include "logging/log.h"
#include "platform/console_win.h"
#include "platform/descriptors.h"
#include "platform/fd_output.h"

namespace {

using namespace orvella;

// The one plain line where a start without arguments from a console gets the usage.
constexpr const char* kNoWindow =
    "orvella-solarwinds-setup: the installer window opens from Explorer; the command line runs "
    "here instead.\n";

cmd::ConsoleStart consoleStart() {
    if (platform::AloneOnOwnConsoleWindow()) return cmd::ConsoleStart::Own;
    if (platform::WithoutConsole()) return cmd::ConsoleStart::None;
    return cmd::ConsoleStart::Shared;
}

// Opens the run's context, or says why it cannot on standard error.
std::unique_ptr<installer::RunContext> openRun() {
    Result<std::unique_ptr<installer::RunContext>> checked = installer::OpenRun();
    if (checked) return std::move(*checked);
    platform::WriteAll(platform::kStandardError,
                       "orvella-solarwinds-setup: " + checked.error().text + "\n");
    return nullptr;
}

// The window face: its status once the window has closed; nothing when no window could be made,
// the console still there.
std::optional<int> runWindow() {
    // The window's console goes: the log takes what the command line would show there, in the
    // file beside the executable (or the user's fallback folder) as for a command.
    logging::OrvellaLogParameters log = logging::GetDefaultLogParams(false, false);
    log.AppVersion = ORVELLA_VERSION;
    logging::InitLogger(log);
    // As on Linux, a setting the environment gets wrong stops the start, said on the console
    // while it is still there.
    std::unique_ptr<installer::RunContext> run = openRun();
    if (!run) return 1;
    if (!gui::RunNativeInstallerWindow(*run, platform::ReleaseConsole)) return std::nullopt;
    return 0;
}

int runCommandLine(const std::vector<std::string>& args) {
    if (!args.empty()) return cmd::Execute(ORVELLA_VERSION, args);
    // As for the window face: a setting the environment gets wrong stops the start.
    if (!openRun()) return 1;
    platform::WriteAll(platform::kStandardError, kNoWindow);
    return cmd::Execute(ORVELLA_VERSION, args);
}

// The face the start asks for; every exception is caught: an uncaught one would end the program
// through abort, with status 3.
int runCaught() {
    try {
        const std::vector<std::string> args = platform::Utf8Arguments();
        std::optional<int> status;
        if (cmd::OpensWindowOnWindows(args, consoleStart(), platform::OnVisibleDesktop()))
            status = runWindow();
        if (!status) status = runCommandLine(args);
        return *status;
    } catch (...) {
        return cmd::ReportUnexpectedFailure(std::current_exception());
    }
}

}  // namespace

int main() {
    cmd::EndTerminationsAsFailures();
    platform::PrepareConsole();
    platform::EndOnConsoleInterrupt();
    const bool ownConsole = platform::AloneOnOwnConsole();
    const int status = runCaught();
    std::fflush(nullptr);
    // A console released for the window is gone: nothing waits then.
    if (ownConsole && platform::AloneOnOwnConsole()) platform::WaitForEnter();
    return status;
}
