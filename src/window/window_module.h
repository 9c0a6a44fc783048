// The GTK window lives in a loadable module of its own, so that only the window face pays for
// loading the toolkit: the command line starts without it. The module exports one factory.
#pragma once

#include "window/shell.h"

namespace orvella::window {

// The factory's exported name and type. It returns a new shell, or null when no window system can
// be reached; the caller owns the shell.
inline constexpr const char* kWindowFactoryName = "orvella_window_create";
using WindowFactory = Shell* (*)(const WindowSettings* settings);

// The module's file name, looked for next to the executable and then in the installed layout's
// library folder (ORVELLA_WINDOW_MODULE_DIR, relative to the executable's folder).
inline constexpr const char* kWindowModuleFile = "orvella-window-gtk.so";

}  // namespace orvella::window
