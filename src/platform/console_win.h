// What a Windows console program sets up for itself at start-up, and the console a double-click in
// Explorer gives it.
#pragma once

#include <string>
#include <vector>

namespace orvella::platform {

// The exit status of a console process ended by Ctrl-C (STATUS_CONTROL_C_EXIT): cmd.exe shows it
// as -1073741510, PowerShell's $LASTEXITCODE likewise.
inline constexpr unsigned kControlCExitStatus = 0xC000013A;

// UTF-8 on the console both ways, and the standard streams in binary mode: the bytes written are
// the program's, with "\n" as on any other system, not turned into "\r\n" behind its back.
void PrepareConsole();

// Ctrl-C, Ctrl-Break and the closing of the console end the process with kControlCExitStatus,
// with the console's input mode as it was at start-up: a prompt reading key by key does not leave
// the console without echo. (Handlers installed later, such as the workflows' InterruptionLog,
// run first.)
void EndOnConsoleInterrupt();

// The command line's arguments after the program's name, in UTF-8 whatever the system's code
// page (main's arguments come in that code page, which cannot hold every character).
std::vector<std::string> Utf8Arguments();

// True when the process is alone on its console with a console for input: a start by a
// double-click in Explorer, whose console window closes as the process ends. A start from a console
// window or a script shares the console with the starter, or has none.
bool AloneOnOwnConsole();

// True when the process has a console window of its own: alone on a console that shows a window
// (a console program started from Explorer). A console wine gives a program on a Unix terminal has
// no window of its own and does not count.
bool AloneOnOwnConsoleWindow();

// True when the process has no console and none of the standard handles: started by a program
// without a console (a launcher that starts it detached).
bool WithoutConsole();

// True when the process runs on a window station a person sees (the interactive one), false for a
// task or service running without a logged-on session.
bool OnVisibleDesktop();

// Gives up the console: a console window made for this process alone closes.
void ReleaseConsole();

// Asks for Enter on the console's screen and waits for it (or for the end of input).
void WaitForEnter();

}  // namespace orvella::platform
