#include "cmd/root.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "cli/fd_output.h"
#include "cli/prompt.h"
#include "cmd/install.h"
#include "logging/log.h"

namespace orvella::cmd {

bool Verbose = false;
bool Debug = false;
bool printVersion = false;
std::string Version;
std::string SWCaCert;

namespace {

int exitStatus = 0;

cli::Command rootCmd(
    "orvella-solarwinds-setup",
    "orvella-solarwinds-setup - Command line to setup Orvella SolarWinds integration",
    "The orvella-solarwinds-setup utility is a small, command line application for configuring "
    "your Orvella SolarWinds integration.");

Status persistentPreRun(cli::Command& cmd, const cli::Args&) {
    if (printVersion) {
        cli::WriteAll(STDOUT_FILENO, Version + "\n");
        std::fflush(nullptr);
        std::exit(0);
    }
    logging::OrvellaLogParameters params = logging::GetDefaultLogParams(Verbose, Debug);
    params.AppVersion = Version;
    logging::InitLogger(params);
    logging::Debugf("Inside root PersistentPreRun, logging initialized");
    logging::Debugf("Ensuring arguments");
    Status ensured = cli::CheckGivenValues(cmd.Flags());
    if (ensured) ensured = cli::EnsureArgs(cmd.Flags());
    if (!ensured) cmd.SilenceUsage = true;  // a value is wrong or missing, not the usage
    return ensured;
}

void initRootFlags() {
    cli::FlagSet& flags = rootCmd.PersistentFlags();
    flags.BoolVar(Verbose, "verbose", 0, false, "Verbose");
    flags.BoolVar(Debug, "debug", 0, false, "Debug");
    flags.BoolVar(printVersion, "version", 0, false, "Prints Version");
}

}  // namespace

void ReportFailure() {
    exitStatus = 1;
}

cli::Command& RootCmd() {
    return rootCmd;
}

void RegisterCommands() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    rootCmd.Run = [](cli::Command& cmd, const cli::Args&) { cmd.Usage(); };
    rootCmd.PersistentPreRunE = persistentPreRun;
    rootCmd.AddCommand(InstallCommand());
    initRootFlags();
    rootCmd.AddCommand(UninstallCommand());
}

int Execute(std::string_view version, const std::vector<std::string>& args) {
    RegisterCommands();
    Version = std::string(version);
    exitStatus = 0;
    if (Status run = rootCmd.Execute(args); !run) {
        logging::Errorf("%s", run.error().text);
        return 1;
    }
    return exitStatus;
}

}  // namespace orvella::cmd
