/*
 * Holds one process-wide command tree and drives a run through it. Execute builds the tree, stores
 * the version and hands over the arguments; the pre-run hook then works in a fixed order, since
 * logging needs the parsed flags, completing the options writes to the log, and the transport
 * settings come from the completed options. Errors travel back as values and become exit status 1
 * in Execute.
 */
#include "cmd/root.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "cli/fd_output.h"
#include "cli/prompt.h"
#include "cmd/install.h"
#include "cmd/server_options.h"
#include "cmd/status.h"
#include "cmd/uninstall.h"
#include "logging/log.h"
#include "solarwinds/https_transport.h"

namespace orvella::cmd {

bool Verbose = false;
bool Debug = false;
bool printVersion = false;
std::string Version;

namespace {

// Constructed before `main` with its texts alone; its flags, handlers and subcommands arrive in
// RegisterCommands.
cli::Command rootCmd(
    "orvella-solarwinds-setup",
    "orvella-solarwinds-setup - Command line to setup Orvella SolarWinds integration",
    "The orvella-solarwinds-setup utility is a small, command line application for configuring "
    "your Orvella SolarWinds integration.");

// Values from the environment count as given; given values are checked before anything is
// asked, answers after. Nothing has been sent when this fails.
Status completeOptions(cli::FlagSet& flags) {
    MarkTrimmedOptions(flags);
    // Must precede EnsureArgs, or the user would be asked for values the environment already
    // supplies.
    TakeValuesFromEnvironment(flags);
    if (Status given = cli::CheckGivenValues(flags); !given) return given;
    if (Status given = CheckOptionValues(flags); !given) return given;
    if (Status answered = cli::EnsureArgs(flags); !answered) return answered;
    // Checks the answers, and goes over the values given earlier a second time. Those were cleaned
    // in place by the first pass, so a check has to accept its own cleaned output.
    return CheckOptionValues(flags);
}

// A value is wrong, not the way the command was typed: the usage text would not help.
Status refused(cli::Command& cmd, Error error) {
    cmd.SilenceUsage = true;
    return std::unexpected(std::move(error));
}

Status persistentPreRun(cli::Command& cmd, const cli::Args&) {
    // Handled before logging and option completion, so asking for the version needs no credentials
    // and prompts for nothing.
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
    if (Status ready = completeOptions(cmd.RunFlags()); !ready) return refused(cmd, ready.error());
    NoteUnusedProxyOption(cmd.RunFlags());
    // The options are complete now: the transport gets its settings before any handler runs.
    Result<solarwinds::HttpsSettings> https = HttpsSettingsFromOptions();
    if (!https) return refused(cmd, https.error());
    solarwinds::ConfigureHttps(*https);
    return {};
}

void initRootFlags() {
    cli::FlagSet& flags = rootCmd.PersistentFlags();
    flags.BoolVar(Verbose, "verbose", 0, false, "Verbose");
    flags.BoolVar(Debug, "debug", 0, false, "Debug");
    flags.BoolVar(printVersion, "version", 0, false, "Prints Version");
}

}  // namespace

cli::Command& RootCmd() {
    return rootCmd;
}

void RegisterCommands() {
    // A second pass would add the same subcommands and flags to the shared rootCmd again.
    static bool registered = false;
    if (registered) return;
    registered = true;
    rootCmd.Run = [](cli::Command& cmd, const cli::Args&) {
        cmd.Usage();
        return 0;
    };
    rootCmd.PersistentPreRun = persistentPreRun;
    rootCmd.AddCommand(InstallCommand());
    initRootFlags();
    rootCmd.AddCommand(UninstallCommand());
    rootCmd.AddCommand(StatusCommand());
}

int Execute(std::string_view version, const std::vector<std::string>& args) {
    RegisterCommands();
    // Set before the tree runs, because persistentPreRun prints it for `--version` and puts it in
    // the log parameters.
    Version = std::string(version);
    Result<int> run = rootCmd.Execute(args);
    if (!run) {
        // The text goes in as an argument, not as the format, so a '%' in it is harmless.
        logging::Errorf("%s", run.error().text);
        return 1;
    }
    return *run;
}

}  // namespace orvella::cmd
