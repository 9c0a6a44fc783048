// Entry point: registers the command tree and picks the face (cmd/face_choice.h): the installer
// window for a start from the desktop, the command line otherwise (or after all when no display
// can be reached). The window face takes its HTTPS settings from the environment, and does not
// start when one of them is wrong; the command line settles them itself once its options are
// parsed.
#include <termios.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <string>
#include <vector>

#include "cmd/face_choice.h"
#include "cmd/root.h"
#include "gui/installer_window.h"
#include "solarwinds/https_settings.h"
#include "solarwinds/https_transport.h"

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
    cmd::RegisterCommands();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!cmd::OpensWindow(args, stdoutIsTerminal())) return cmd::Execute(ORVELLA_VERSION, args);
    // A setting the environment gets wrong stops the start before anything is shown or sent.
    Result<solarwinds::HttpsSettings> https = solarwinds::LoadHttpsSettings();
    if (!https) {
        std::fprintf(stderr, "orvella-solarwinds-setup: %s\n", https.error().text.c_str());
        return 1;
    }
    solarwinds::ConfigureHttps(*https);
    if (gui::runInstallerWindow()) return 0;
    return cmd::Execute(ORVELLA_VERSION, cmd::WithoutFinderArgument(args));
}
