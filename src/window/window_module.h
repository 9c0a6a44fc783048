// A window backend whose toolkit is costly to load lives in a loadable module of its own, so that
// only the window face pays for loading it: the command line starts without it. The module exports
// one factory; the program finds it through the facts its backend supplies below.
#pragma once

#include <string_view>

#include "window/shell.h"

namespace orvella::window {

// The factory's exported name and type. It returns a new shell, or null when no window system can
// be reached; the caller owns the shell.
inline constexpr const char* kWindowFactoryName = "orvella_window_create";
using WindowFactory = Shell* (*)(const WindowSettings* settings);

// Supplied by the backend in a small file compiled into the program (backend_gtk.cpp), so that
// they can be asked without loading the toolkit:
//
// The module's file name, looked for next to the executable and then in the installed layout's
// library folder (ORVELLA_WINDOW_MODULE_DIR, relative to the executable's folder).
std::string_view WindowModuleFile();
// Whether the environment names a window system that the toolkit could reach; without one,
// loading the toolkit would only end in failing to open a display.
bool WindowSystemNamed();

}  // namespace orvella::window
