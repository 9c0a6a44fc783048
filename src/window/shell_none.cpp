// The window shell of a build without a window toolkit: there is never a window to open, and the
// caller falls back to the command line.
#include <cstdio>

#include "window/shell.h"

namespace orvella::window {

std::unique_ptr<Shell> CreateWindow(const WindowSettings&) {
    std::fputs(
        "orvella-solarwinds-setup: this build has no installer window; the command line "
        "runs instead.\n",
        stderr);
    return nullptr;
}

}  // namespace orvella::window
