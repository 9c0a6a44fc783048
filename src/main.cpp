// Entry point: registers the command tree and picks the face: the command line when standard
// output is a terminal, the installer window otherwise (or the command line after all when no
// display can be reached). The window face takes its HTTPS settings from the environment; the
// command line settles them itself once its options are parsed.
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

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
    orvella::cmd::RegisterCommands();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (stdoutIsTerminal()) return orvella::cmd::Execute(ORVELLA_VERSION, args);
    orvella::solarwinds::ConfigureHttps(orvella::solarwinds::HttpsSettingsFromEnvironment());
    if (orvella::gui::runInstallerWindow()) return 0;
    return orvella::cmd::Execute(ORVELLA_VERSION, args);
}
