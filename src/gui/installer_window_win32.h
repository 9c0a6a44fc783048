// The window face of the Windows build: the installer's form as a native window.
#pragma once

#include <functional>

#include "installer/run_context.h"

namespace orvella::gui {

// Makes the installer window, calls `whenMade` (the console a double-click gave the process is
// released there, once the window is sure to come), shows it and runs it until it is closed and
// no workflow runs any more. Returns false, having done nothing, when no window can be made. The
// workflows go through `run`'s transport.
bool RunNativeInstallerWindow(installer::RunContext& run, const std::function<void()>& whenMade);

}  // namespace orvella::gui
