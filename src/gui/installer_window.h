// The window face: the installer window showing the embedded page.
#pragma once

#include "installer/run_context.h"
#include "window/shell.h"

namespace orvella::gui {

// Opens the installer window and runs its event loop on the calling (main) thread; once the window
// has closed, and a workflow still running has ended, the application terminates and the process
// ends, so it does not return. It returns why no window opened (no display, a window module that
// cannot be loaded, a build without a window), having done nothing, so that the caller can say so
// and fall back to the command-line face.
// The bridge's workflows go through `run`'s transport.
window::NoWindow runInstallerWindow(installer::RunContext& run);

}  // namespace orvella::gui
