// The window shell of a build without a window toolkit: there is never a window to open, and the
// caller falls back to the command line.
#include "window/shell.h"

namespace orvella::window {

std::expected<std::unique_ptr<Shell>, NoWindow> CreateWindow(const WindowSettings&) {
    return std::unexpected(
        NoWindow{"this build has no installer window; the command line runs instead."});
}

}  // namespace orvella::window
