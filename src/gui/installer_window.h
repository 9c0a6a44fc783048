// The window face: the installer window showing the embedded page.
#pragma once

#include "installer/run_context.h"

namespace orvella::gui {

// Opens the installer window and runs its event loop on the calling (main) thread; once the window
// has closed, and a workflow still running has ended, the application terminates and the process
// ends, so it does not return. It returns false, having done nothing, when no window can be opened
// (no display, or a build without a window), so that the caller can fall back to the command-line
// face.
// The bridge's workflows go through `run`'s transport.
bool runInstallerWindow(installer::RunContext& run);

}  // namespace orvella::gui
