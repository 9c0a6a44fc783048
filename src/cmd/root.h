// The program's command line: the root command "orvella-solarwinds-setup" with `install` and
// `uninstall`, their options bound to the connection settings solarwinds::SW, the pre-run hook
// that sets up logging and asks for missing options, and the handlers that run the workflows.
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
// Bound to `sw_ca_cert` of install and uninstall: a PEM file of certificates to trust for the
// SolarWinds server, empty for the system trust store.
extern std::string SWCaCert;

// Builds the command tree once; later calls do nothing. Registering the options stores their
// defaults into solarwinds::SW (the endpoint default, the proxy from HTTP_PROXY or HTTPS_PROXY).
void RegisterCommands();

cli::Command& RootCmd();

// Runs the command tree on `args` (without the program name) and returns the process exit
// status: 0 for success, help, usage and --version; 1 when the command failed (parse error,
// unknown command word, missing required option, or a failed workflow).
int Execute(std::string_view version, const std::vector<std::string>& args);

// Called by a handler whose work failed: the run ends with exit status 1 although the command
// tree itself reported no error.
void ReportFailure();

}  // namespace orvella::cmd
