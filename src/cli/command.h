// A general command tree: commands with subcommands, persistent options (inherited by the
// subcommands) and local options, an inherited pre-run hook, required options, the generated
// `help` option and `help` command, usage and help texts, and suggestions for mistyped command
// words. It knows nothing of any particular program's commands.
//
// A run (`Execute` on the root) goes like this: every command's full option set is put together
// once; the command word is found with the options known at each level; the chosen command gets
// its `help` option and parses every remaining token; `--help` prints the help text; otherwise the
// nearest pre-run hook, the required-option check and the handler run, in this order. Errors are
// printed as "Error: ..." on the error output and returned. Texts (usage, help) are read without
// changing anything.
//
// Ownership: a command refers to its subcommands and parent without owning them; callers keep
// them alive as long as the tree. Thread-safety: none; build and run the tree on one thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/flag.h"
#include "core/error.h"

namespace orvella::cli {

class Command;

using Args = std::vector<std::string>;
// A handler: does the command's work and returns the exit status of the run.
using RunFunc = std::function<int(Command& cmd, const Args& args)>;
using HookFunc = std::function<void(Command& cmd, const Args& args)>;
// A hook that can fail: its error ends the run before the handler.
using HookEFunc = std::function<Status(Command& cmd, const Args& args)>;
// Receives text for one output stream; unset, the tree writes to descriptor 1 or 2 directly.
using OutputFunc = std::function<void(std::string_view text)>;

// The annotation that marks an option as required.
inline constexpr std::string_view kRequiredAnnotation = "cli_annotation_required_flag";

class Command {
  public:
    Command(std::string use, std::string shortText, std::string longText = {});
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    std::string Use;            // "name rest...": the name is the text up to the first space
    std::string Short;          // one line for the list of commands
    std::string Long;           // the help text's opening; Short stands in when empty
    RunFunc Run;                // the handler; a command without one only shows its help
    HookFunc PersistentPreRun;  // runs before the handler of this command or any descendant;
                                // only the nearest one up the tree runs

    // Like PersistentPreRun and preferred to it at the same level; its error ends the run.
    HookEFunc PersistentPreRunE;
    // Set on the command run or on the root: its error is printed without the usage text.
    bool SilenceUsage = false;

    void AddCommand(Command& child);

    // The options declared on this command (Flags) and those it passes on (PersistentFlags).
    FlagSet& Flags() { return flags_; }
    FlagSet& PersistentFlags() { return persistentFlags_; }
    // Marks an option of Flags() as required; false when there is none.
    bool MarkFlagRequired(std::string_view name);
    // Every option a run of this command parses: its own, its persistent ones, the inherited ones
    // and `help`. Put together when a run starts; empty before.
    FlagSet& RunFlags() { return runFlags_; }

    std::string UsageString() const;
    std::string HelpString() const;
    void Usage() const;  // the usage text on the error output

    // Output streams of the whole tree, set on its root.
    void SetOut(OutputFunc out) { out_ = std::move(out); }
    void SetErr(OutputFunc err) { err_ = std::move(err); }

    // Runs the tree from its root on `args` (without the program name). Returns the handler's
    // exit status, 0 when only help or usage was shown (including "Unknown help topic"), or the
    // error that ended the run after printing it.
    Result<int> Execute(const Args& args);

  private:
    // The command that `args` names, the tokens it will parse, and the unknown-command error
    // of the root, if any.
    struct Found {
        Command* command;
        Args args;
        Status error;
    };

    const Command& root() const;
    Command& root();
    std::string name() const;
    std::string commandPath() const;
    std::string useLine() const;
    bool runnable() const { return static_cast<bool>(Run); }
    bool hasAvailableSubCommands() const;
    bool isAvailableCommand() const;
    FlagSet inheritedFlags() const;
    FlagSet localFlags() const;
    std::size_t namePadding() const;
    std::vector<const Command*> sortedCommands() const;
    std::string availableCommandsText() const;
    std::string helpTopicsText() const;
    std::vector<std::string> suggestionsFor(std::string_view typed) const;
    std::string suggestionsText(std::string_view typed) const;
    void printOut(std::string_view text) const;
    void printErr(std::string_view text) const;

    void prepareRun();
    Found find(const Args& args);
    void initDefaultHelpFlag();
    void initDefaultHelpCmd();
    Status validateRequiredFlags() const;
    Result<int> execute(const Args& args, bool& helpRequested);
    Status runPersistentPreRun(const Args& positional);

    Command* parent_ = nullptr;
    std::vector<Command*> commands_;
    FlagSet flags_;
    FlagSet persistentFlags_;
    FlagSet runFlags_;
    std::unique_ptr<Command> helpCommand_;
    OutputFunc out_;
    OutputFunc err_;
};

}  // namespace orvella::cli
