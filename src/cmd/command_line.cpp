#include "cmd/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "cli/fd_output.h"
#include "cli/prompt.h"
#include "cmd/server_options.h"
#include "logging/log.h"
#include "platform/descriptors.h"

namespace orvella::cmd {
namespace {

// Values from the environment count as given; given values are checked before anything is
// asked, answers after. Nothing has been sent when this fails.
Status completeOptions(cli::FlagSet& flags) {
    MarkTrimmedOptions(flags);
    TakenFromEnvironment taken = TakeValuesFromEnvironment(flags);
    if (Status given = cli::CheckGivenValues(flags); !given) return given;
    if (Status given = CheckOptionValues(flags, taken); !given) return given;
    if (Status answered = cli::EnsureArgs(flags); !answered) return answered;
    return CheckOptionValues(flags, taken);
}

// A value is wrong, not the way the command was typed: the usage text would not help.
Status refused(cli::Command& cmd, Error error) {
    cmd.SilenceUsage = true;
    return std::unexpected(std::move(error));
}

}  // namespace

CommandLine::CommandLine(std::string version)
    : version_(std::move(version)),
      root_("orvella-solarwinds-setup",
            "orvella-solarwinds-setup - Command line to setup Orvella SolarWinds integration",
            "The orvella-solarwinds-setup utility is a small, command line application for "
            "configuring your Orvella SolarWinds integration.") {
    root_.Run = [](cli::Command& cmd, const cli::Args&) {
        cmd.Usage();
        return 0;
    };
    root_.PersistentPreRun = [this](cli::Command& cmd, const cli::Args&) { return preRun(cmd); };
    cli::FlagSet& flags = root_.PersistentFlags();
    flags.BoolVar(options_.verbose, "verbose", 0, false, "Verbose");
    flags.BoolVar(options_.debug, "debug", 0, false, "Debug");
    flags.BoolVar(options_.printVersion, "version", 0, false, "Prints Version");
    for (const CommandEntry& entry : Commands()) {
        auto& command = commands_.emplace_back(
            std::make_unique<cli::Command>(std::string(entry.name), std::string(entry.shortText)));
        CommandHandler* handler = handlers_.emplace_back(entry.make(*command)).get();
        command->Run = [this, handler](cli::Command&, const cli::Args&) {
            return handler->Run(*run_);
        };
        root_.AddCommand(*command);
    }
}

Status CommandLine::preRun(cli::Command& cmd) {
    if (options_.printVersion) {
        cli::WriteAll(platform::kStandardOutput, version_ + "\n");
        std::fflush(nullptr);
        std::exit(0);
    }
    logging::OrvellaLogParameters params =
        logging::GetDefaultLogParams(options_.verbose, options_.debug);
    params.AppVersion = version_;
    logging::InitLogger(params);
    logging::Debugf("Inside root PersistentPreRun, logging initialized");
    logging::Debugf("Ensuring arguments");
    if (CommandHandler* handler = handlerOf(cmd)) {
        if (Status chosen = handler->ChooseMandatoryOptions(cmd.RunFlags()); !chosen)
            return refused(cmd, chosen.error());
    }
    if (Status ready = completeOptions(cmd.RunFlags()); !ready) return refused(cmd, ready.error());
    NoteUnusedProxyOption(cmd.RunFlags());
    // The options are complete now: the run's transport is made before any handler runs.
    const cli::Flag* certificate = cmd.RunFlags().Lookup(kCertificateOption);
    auto run = installer::OpenRun(certificate ? certificate->ValueText() : std::string());
    if (!run) return refused(cmd, run.error());
    run_ = std::move(*run);
    return {};
}

CommandHandler* CommandLine::handlerOf(const cli::Command& cmd) {
    for (std::size_t i = 0; i < commands_.size(); ++i) {
        if (commands_[i].get() == &cmd) return handlers_[i].get();
    }
    return nullptr;
}

cli::Command* CommandLine::Find(std::string_view name) {
    for (const auto& command : commands_) {
        if (command->Use == name) return command.get();
    }
    return nullptr;
}

int CommandLine::Execute(const std::vector<std::string>& args) {
    Result<int> run = root_.Execute(args);
    if (!run) {
        logging::Errorf("%s", run.error().text);
        return 1;
    }
    return *run;
}

int Execute(std::string_view version, const std::vector<std::string>& args) {
    CommandLine commandLine{std::string(version)};
    return commandLine.Execute(args);
}

}  // namespace orvella::cmd
