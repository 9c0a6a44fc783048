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
#include "cmd/last_resort.h"
#include "gui/installer_window.h"
#include "installer/run_context.h"

namespace {

bool stdoutIsTerminal() {
    termios settings{};
    return ::tcgetattr(STDOUT_FILENO, &settings) == 0;
}

int runProgram(int argc, char** argv) {
    using namespace orvella;
    // A reader that went away (`| head -c1`) makes a write fail, not end the process: the outcome
    // and the summary still reach the log.
    std::signal(SIGPIPE, SIG_IGN);
    // Answers of a few megabytes (10,000 assignment rows), the rows read from them and the
    // transfer buffers go to the system and back as whole mappings: left to itself the allocator
    // raises this threshold after the first such block is freed and keeps the later ones in its
    // heap, where they add a few megabytes to the peak of a large install.
    ::mallopt(M_MMAP_THRESHOLD, 64 * 1024);
    // One heap for every thread: the requests' threads wait on the network far more than on the
    // heap's lock, and each further arena would keep its own high-water mark, the peaks of the
    // install's phases adding up rather than one reusing what the other freed.
    ::mallopt(M_ARENA_MAX, 1);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!cmd::OpensWindow(args, stdoutIsTerminal())) return cmd::Execute(ORVELLA_VERSION, args);
    // A setting the environment gets wrong stops the start before anything is shown or sent.
    Result<std::unique_ptr<installer::RunContext>> run = installer::OpenRun();
    if (!run) {
        std::fprintf(stderr, "orvella-solarwinds-setup: %s\n", run.error().text.c_str());
        return 1;
    }
    window::NoWindow none = gui::runInstallerWindow(**run);
    if (!none.why.empty()) std::fprintf(stderr, "orvella-solarwinds-setup: %s\n", none.why.c_str());
    return cmd::Execute(ORVELLA_VERSION, cmd::WithoutFinderArgument(args));
}

}  // namespace

int main(int argc, char** argv) {
    using namespace orvella;
    cmd::EndTerminationsAsFailures();
    try {
        return runProgram(argc, argv);
    } catch (...) {
        return cmd::ReportUnexpectedFailure(std::current_exception());
    }
}
