// The window face of a build without a window toolkit.
#include <cstdio>
#include <cstdlib>

#include "window/installer_window.h"

namespace orvella::window {

bool runInstallerWindow() {
    std::fputs(
        "orvella-solarwinds-setup: this build has no installer window; run it from a terminal "
        "to use the command line.\n",
        stderr);
    std::exit(1);
}

}  // namespace orvella::window
