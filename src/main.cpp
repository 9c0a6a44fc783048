// Entry point: registers the command tree, settles the HTTPS configuration and picks the face:
// the command line when standard output is a terminal, the installer window otherwise (or the
// command line after all when no display can be reached).
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cmd/root.h"
#include "gui/installer_window.h"
#include "solarwinds/https_settings.h"

namespace {

bool stdoutIsTerminal() {
    termios settings{};
    return ::tcgetattr(STDOUT_FILENO, &settings) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    orvella::cmd::RegisterCommands();
    orvella::solarwinds::ConfigureHttps();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (stdoutIsTerminal()) return orvella::cmd::Execute(ORVELLA_VERSION, args);
    if (orvella::gui::runInstallerWindow()) return 0;
    return orvella::cmd::Execute(ORVELLA_VERSION, args);
}
