// How the installer window is set up and how its bare page is dressed once it reports ready:
// style sheets, scripts and pictures from the embedded assets, in a fixed order.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "ipc/ipc.h"
#include "window/shell.h"

namespace orvella::gui {

// Returns the bytes of an embedded asset; a missing asset ends the process.
using AssetReader = std::function<std::string(std::string_view path)>;
// Writes one progress line.
using LinePrinter = std::function<void(std::string_view line)>;

// The installer window showing `page` (the text of the installer page) from a data URL.
window::WindowSettings InstallerWindowSettings(std::string_view page);

// Connects `bridge` and `view` as the installer window does: the bridge runs its completion
// scripts in the view, is bound into the page as "ipc" from the event loop (at a moment the page
// cannot know, so it polls), and every ready call of the page queues DressPage, so the dressing
// starts only once that call has returned. Both objects must outlive the event loop.
void WireInstallerPage(window::Shell& view, ipc::IPC& bridge, AssetReader read, LinePrinter print);

// Adds the reset, Materialize and page style sheets, runs jQuery, the Materialize script and the
// page script, and sets the logo, check and error pictures, printing one line before each group.
// The order matters: later sheets override earlier ones, and each script needs the ones before.
void DressPage(window::Shell& view, const AssetReader& read, const LinePrinter& print);

// Prints `line` and a line feed on standard output at once, so a reader of a pipe sees it.
void PrintLine(std::string_view line);

}  // namespace orvella::gui
