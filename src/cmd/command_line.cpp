#include "cmd/command_line.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include <fmt/format.h>
#include <cstdlib>
#include <utility>

#include "cli/prompt.h"
#include "cmd/server_options.h"
#include "logging/log.h"
#include "platform/descriptors.h"
#include "platform/fd_output.h"
#include "settings/setting_table.h"

namespace orvella::cmd {
namespace {

// An answer at a prompt is held to the rule of its setting as it is typed, so that a refused one
// is asked again rather than failing the run after every other question.
Status checkAnswer(const cli::Flag& f, std::string& answer) {
    const settings::Setting* setting = settings::FindSetting(f.Name());
    if (!setting) return {};
    return settings::CheckSetting(*setting, "'" + f.Name() + "'", answer);
}

// Values from the environment count as given; given values are checked before anything is
// asked, answers after. Nothing has been sent when this fails.
Status completeOptions(cli::FlagSet& flags) {
    MarkTrimmedOptions(flags);
    TakenFromEnvironment taken = TakeValuesFromEnvironment(flags);
    if (Status given = cli::CheckGivenValues(flags); !given) return given;
    if (Status given = CheckOptionValues(flags, taken); !given) return given;
    if (Status answered = cli::EnsureArgs(flags, checkAnswer); !answered) return answered;
    return CheckOptionValues(flags, taken);
}

// Words that are no option nor an option's value are not read; saying so tells why a value typed
// after them (`-p admin secret`: "secret" is dropped) seems lost. They are counted, never shown:
// one may be a secret.
void noteIgnoredArguments(std::size_t count) {
    if (count == 0) return;
    std::string note = fmt::format("Note: {} argument{} ignored: the commands take options only",
                                   count, count == 1 ? " was" : "s were");
    platform::WriteAll(platform::kStandardError, note + "\n");
    logging::Infof("%s", note);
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
    root_.PersistentPreRun = [this](cli::Command& cmd, const cli::Args& args) {
        return preRun(cmd, args);
    };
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

Status CommandLine::preRun(cli::Command& cmd, const cli::Args& positional) {
    if (options_.printVersion) {
        platform::WriteAll(platform::kStandardOutput, version_ + "\n");
        std::fflush(nullptr);
        std::exit(0);
    }
    logging::OrvellaLogParameters params =
        logging::GetDefaultLogParams(options_.verbose, options_.debug);
    params.AppVersion = version_;
    logging::InitLogger(params);
    logging::Debugf("Inside root PersistentPreRun, logging initialized");
    // `help install` names a command: only the commands that do something take no words.
    bool handled =
        std::ranges::any_of(commands_, [&cmd](const auto& c) { return c.get() == &cmd; });
    if (handled) noteIgnoredArguments(positional.size());
    logging::Debugf("Ensuring arguments");
    CommandHandler* handler = handlerOf(cmd);
    if (handler) {
        if (Status chosen = handler->ChooseMandatoryOptions(cmd.RunFlags()); !chosen)
            return refused(cmd, chosen.error());
    }
    if (Status ready = completeOptions(cmd.RunFlags()); !ready) return refused(cmd, ready.error());
    NoteUnusedProxyOption(cmd.RunFlags());
    // The options are complete now: the run's transport is made before any handler runs.
    const ServerOptions* server = handler ? handler->Server() : nullptr;
    auto run = installer::OpenRun(server ? server->certificateFile : std::string());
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
