// Entry point: picks the face (cmd/face_choice.h): the installer window for a start from the
// desktop, the command line otherwise (or after all when no display can be reached). Both open
// their run's context with installer::OpenRun: the window face at once, from the environment (and
// it does not start when a setting there is wrong), the command line once its options are
// complete.
#include <malloc.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cmd/command_line.h"
#include "cmd/face_choice.h"
#include "gui/installer_window.h"
#include "installer/run_context.h"

namespace {

bool stdoutIsTerminal() {
    termios settings{};
    return ::tcgetattr(STDOUT_FILENO, &settings) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace orvella;
    // A reader that went away (`| head -c1`) makes a write fail, not end the process: the outcome
    // and the summary still reach the log.
    std::signal(SIGPIPE, SIG_IGN);
    // Answers of a few megabytes (10,000 assignment rows) go to the system and back as whole
    // mappings: left to itself the allocator raises this threshold after the first such answer is
    // freed and keeps the later ones in its heap, where they add a few megabytes to the peak of a
    // large install.
    ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    // One heap arena per thread that allocates would keep memory one request's task freed from
    // serving the next task on another thread.
    ::mallopt(M_ARENA_MAX, 2);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!cmd::OpensWindow(args, stdoutIsTerminal())) return cmd::Execute(ORVELLA_VERSION, args);
    // A setting the environment gets wrong stops the start before anything is shown or sent.
    Result<std::unique_ptr<installer::RunContext>> run = installer::OpenRun();
    if (!run) {
        std::fprintf(stderr, "orvella-solarwinds-setup: %s\n", run.error().text.c_str());
        return 1;
    }
    if (gui::runInstallerWindow(**run)) return 0;
    return cmd::Execute(ORVELLA_VERSION, cmd::WithoutFinderArgument(args));
}
