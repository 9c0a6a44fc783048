// The program's command line: the root command "orvella-solarwinds-setup" with the commands of
// the table (cmd/command_table.h), and the pre-run hook that sets up logging, completes the options
// (environment, prompts, checks) and opens the run's context before any handler runs.
//
// Everything a run reads and writes lives in one CommandLine: the root's options, each command's
// handler with its options, the run context. Nothing is kept between runs.
//
// Thread-safety: main thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "cmd/command_table.h"
#include "installer/run_context.h"

namespace orvella::cmd {

class CommandLine {
  public:
    // Builds the command tree for a program whose version text is `version`.
    explicit CommandLine(std::string version);
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    // The root of the tree, for running it as a whole or looking at its texts and options.
    cli::Command& Root() { return root_; }
    // The command of the table named `name`; null for none.
    cli::Command* Find(std::string_view name);

    // Runs the tree on `args` (without the program name) and returns the process exit status: the
    // handler's (0 for success, 1 for a failed workflow), 0 for help and usage, 1 when the command
    // line itself was wrong (parse error, unknown command word, missing required option) or a
    // value was refused before any request (see CheckOptionValues).
    int Execute(const std::vector<std::string>& args);

  private:
    struct RootOptions {
        bool verbose = false;
        bool debug = false;
        bool printVersion = false;
    };

    Status preRun(cli::Command& cmd, const cli::Args& positional);
    // The handler of a command of the table; null for the root.
    CommandHandler* handlerOf(const cli::Command& cmd);

    std::string version_;
    RootOptions options_;
    cli::Command root_;
    std::vector<std::unique_ptr<cli::Command>> commands_;
    std::vector<std::unique_ptr<CommandHandler>> handlers_;
    std::unique_ptr<installer::RunContext> run_;  // opened by the pre-run hook
};

// One run of the command line (CommandLine::Execute on a fresh tree).
int Execute(std::string_view version, const std::vector<std::string>& args);

}  // namespace orvella::cmd
