// Which face a start of the program gets. The window is for a start from the desktop: no
// arguments, and standard output on no terminal. Anything typed after the program's name asks for
// the command line, whatever standard output is, so that `orvella-solarwinds-setup --help | less`
// pages the help and a scheduled `install` runs headless even with a display in its environment.
#pragma once

#include <string>
#include <vector>

namespace orvella::cmd {

// True when the window face should run for `args` (without the program name). One argument
// starting with "-psn_", which older macOS versions add when an application is opened from the
// Finder, counts as none.
bool OpensWindow(const std::vector<std::string>& args, bool stdoutIsTerminal);

// How a Windows process came by its console, as far as it can tell.
enum class ConsoleStart {
    Shared,  // a console shared with the shell, script or terminal that started it, or none with
             // its standard handles given to it (redirected)
    Own,     // a console window made for it alone: a console program started from Explorer
    None,    // no console and no standard output: started by a program without a console
};

// True when the Windows build's window face should run: no arguments, a start from the desktop
// (a console window of its own, or none at all) and a desktop that a person sees (`visibleDesktop`
// is false for a task running without a logged-on session).
bool OpensWindowOnWindows(const std::vector<std::string>& args, ConsoleStart start,
                          bool visibleDesktop);

// `args` without the Finder's "-psn_..." argument, for the command line.
std::vector<std::string> WithoutFinderArgument(std::vector<std::string> args);

}  // namespace orvella::cmd
