// Starting the stand-ins as child processes and stopping them: shared by the tests' fixtures and
// the launcher that starts the stand-ins for programs under wine.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace orvella::swis {

struct Child {
    pid_t pid = -1;
    int stdoutFd = -1;  // the read end of a pipe on the child's standard output
};

// Starts `args` (the program's path first) with its standard output on a pipe. Throws
// std::runtime_error when it cannot be started.
Child SpawnWithOutputPipe(const std::vector<std::string>& args);

// Sends SIGTERM, waits up to 15 s, then SIGKILL. Returns the exit status, or -1 when the child did
// not exit (killed by a signal, or already reaped).
int StopChild(pid_t pid);

// Reads the child's first line of output, "<name> listening on <url>", within 30 s and returns the
// URL. Throws std::runtime_error when it does not come; the child is left running.
std::string AwaitListening(int stdoutFd, const std::string& name);

}  // namespace orvella::swis
