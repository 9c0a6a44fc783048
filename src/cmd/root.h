// The program's command line: the root command "orvella-solarwinds-setup" with `install`,
// `uninstall` and `status` (cmd/install.h, cmd/uninstall.h, cmd/status.h), and the pre-run hook
// that sets up logging, asks for missing options and hands the HTTPS transport its settings.
//
// Thread-safety: main thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"

namespace orvella::cmd {

// Bound to the root's persistent options.
extern bool Verbose;
extern bool Debug;
extern bool printVersion;
// The build's version text, set by Execute.
extern std::string Version;

// Builds the command tree once; later calls do nothing. Registering the options stores their
// defaults into solarwinds::SW (the endpoint default, the proxy from HTTP_PROXY or HTTPS_PROXY).
void RegisterCommands();

cli::Command& RootCmd();

// Runs the command tree on `args` (without the program name) and returns the process exit
// status: the handler's (0 for success, 1 for a failed workflow), 0 for help and usage, 1 when the
// command line itself was wrong (parse error, unknown command word, missing required option) or a
// value was refused before any request (see CheckOptionValues).
int Execute(std::string_view version, const std::vector<std::string>& args);

}  // namespace orvella::cmd
