// Facts about the running process that the operating system reports: where its executable lies,
// its working folder, and whether a file descriptor is a terminal and how wide.
//
// Thread-safety: every function may be called from any thread.
#pragma once

#include <filesystem>
#include <string>

namespace orvella::platform {

// The absolute, normalised path of the running executable, determined once at start-up; empty
// when it cannot be determined.
const std::string& ExecutablePath();

// The absolute, normalised path of the executable as the system reports it now; empty when it
// cannot be determined. ExecutablePath() keeps the one taken at start-up.
std::string SystemExecutablePath();

// The current working folder; "." when it cannot be determined.
std::filesystem::path WorkingFolder();

// True when the file descriptor `fd` refers to a terminal.
bool IsTerminal(int fd);

// True when the descriptors `fd` and `other` reach the same terminal, file or pipe (`2>&1`, or
// both appended to one file).
bool SameDestination(int fd, int other);

// The width in columns of the terminal behind `fd`; 0 when it is none or its size is unknown.
int TerminalColumns(int fd);

}  // namespace orvella::platform
