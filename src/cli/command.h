// A general command tree: commands with subcommands, persistent options (inherited by the
// subcommands) and local options, an inherited pre-run hook, required options, the generated
// `help` option and `help` command, usage and help texts, and suggestions for mistyped command
// words. It knows nothing of any particular program's commands.
//
// A run (`Execute` on any command of the tree) goes like this: the command word is found with the
// options known at each level; the chosen command gets its `help` option and parses every
// remaining token; `--help` prints the help text; otherwise the nearest pre-run hook, the
// required-option check and the handler run, in this order. Errors are printed as "Error: ..."
// on the error output and returned.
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
using RunFunc = std::function<void(Command& cmd, const Args& args)>;
using RunEFunc = std::function<Status(Command& cmd, const Args& args)>;
// Receives text for one output stream; unset, the tree writes to descriptor 1 or 2 directly.
using OutputFunc = std::function<void(std::string_view text)>;

// The annotation that marks an option as required.
inline constexpr std::string_view kRequiredAnnotation = "cli_annotation_required_flag";

class Command {
  public:
    Command(std::string use, std::string shortText, std::string longText = {});
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    std::string Use;           // "name rest...": the name is the text up to the first space
    std::string Short;         // one line for the list of commands
    std::string Long;          // the help text's opening; Short stands in when empty
    RunFunc Run;               // the handler (RunE is preferred when both are set)
    RunEFunc RunE;             // a handler whose error is reported like a parse error
    RunFunc PersistentPreRun;  // runs before the handler of this command or any descendant;
                               // only the nearest one up the tree runs

    // Like PersistentPreRun and preferred to it at the same level; its error ends the run.
    RunEFunc PersistentPreRunE;
    // Set on the command run or on the root: its error is printed without the usage text.
    bool SilenceUsage = false;

    void AddCommand(Command& child);
    const std::vector<Command*>& Commands() const { return commands_; }
    Command* Parent() const { return parent_; }
    Command& Root();

    // The options declared on this command (Flags) and those it passes on (PersistentFlags).
    // After a run has started, Flags() also holds the inherited ones and `help`.
    FlagSet& Flags() { return flags_; }
    FlagSet& PersistentFlags() { return persistentFlags_; }
    // Own options (local and own persistent) not shadowed by an ancestor's, and the ancestors'
    // persistent options not shadowed by an own one.
    FlagSet LocalFlags();
    FlagSet InheritedFlags();
    // Marks an option of Flags() / PersistentFlags() as required; false when there is none.
    bool MarkFlagRequired(std::string_view name);
    bool MarkPersistentFlagRequired(std::string_view name);

    std::string Name() const;
    std::string CommandPath() const;
    std::string UseLine();
    bool Runnable() const { return Run || RunE; }
    bool HasSubCommands() const { return !commands_.empty(); }
    bool HasAvailableSubCommands() const;
    bool IsAvailableCommand() const;

    std::string UsageString();
    std::string HelpString();
    void Usage();  // the usage text on the error output
    void Help();   // the help text on the standard output

    // Output streams; children use the nearest ancestor's setting.
    void SetOut(OutputFunc out) { out_ = std::move(out); }
    void SetErr(OutputFunc err) { err_ = std::move(err); }
    void PrintOut(std::string_view text);
    void PrintErr(std::string_view text);

    // Runs the tree from its root on `args` (without the program name). Returns the error that
    // ended the run after printing it; help requests and "Unknown help topic" count as success.
    Status Execute(const Args& args);

    // The command that `args` names, the tokens it will parse, and the unknown-command error
    // of the root, if any.
    struct Found {
        Command* command;
        Args args;
        Status error;
    };
    Found Find(const Args& args);

    // Names of the available subcommands close to `typed`: within two edits ignoring case, or
    // starting with it; in the order they were added.
    std::vector<std::string> SuggestionsFor(std::string_view typed) const;

  private:
    Status execute(const Args& args, bool& helpRequested);
    Status runPersistentPreRun(const Args& positional);
    void mergePersistentFlags();
    FlagSet parentsPersistentFlags() const;
    void initDefaultHelpFlag();
    void initDefaultHelpCmd();
    Status validateRequiredFlags();
    std::size_t namePadding() const;
    std::vector<const Command*> sortedCommands() const;
    std::string availableCommandsText() const;
    std::string helpTopicsText() const;
    std::string suggestionsText(std::string_view typed) const;

    Command* parent_ = nullptr;
    std::vector<Command*> commands_;
    FlagSet flags_;
    FlagSet persistentFlags_;
    std::unique_ptr<Command> helpCommand_;
    OutputFunc out_;
    OutputFunc err_;
};

}  // namespace orvella::cli
