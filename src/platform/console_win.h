// What a Windows console program sets up for itself at start-up, and the console a double-click in
// Explorer gives it.
#pragma once

#include <string>
#include <vector>

namespace orvella::platform {

// UTF-8 on the console both ways, and the standard streams in binary mode: the bytes written are
// the program's, with "\n" as on any other system, not turned into "\r\n" behind its back.
void PrepareConsole();

// The command line's arguments after the program's name, in UTF-8 whatever the system's code
// page (main's arguments come in that code page, which cannot hold every character).
std::vector<std::string> Utf8Arguments();

// True when the process is alone on its console with a console for input: a start by a
// double-click in Explorer, whose console window closes as the process ends. A start from a console
// window or a script shares the console with the starter, or has none.
bool AloneOnOwnConsole();

// Asks for Enter on standard error and waits for it (or for the end of input).
void WaitForEnter();

}  // namespace orvella::platform
