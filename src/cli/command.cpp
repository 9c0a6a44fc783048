/*
 * Runs a tree of commands: it picks one from the argument list, parses its options, runs its
 * handler and writes help, usage and error texts. Execute works from the root: it adds the help
 * command, lets prepareRun build each command's runFlags_, has find walk down by name, then calls
 * execute on the command found. That order matters, since find needs runFlags_ to tell command
 * words from option values. Errors come back as values and are printed in Execute alone. Children
 * are linked by plain pointers, and output goes through the root's functions or else the standard
 * descriptors.
 */
#include "cli/command.h"

#include <algorithm>
#include <cctype>

#include "core/case_folding.h"
#include "core/quote.h"
#include "platform/descriptors.h"
#include "platform/fd_output.h"

namespace orvella::cli {
namespace {

constexpr std::size_t kMinNamePadding = 11;
// Swapping two letters costs two substitutions, so "isntall" is still close enough to suggest
// "install".
constexpr int kMaxSuggestionDistance = 2;

// Edit distance with unit-cost insertions, deletions and substitutions, byte by byte.
int levenshtein(std::string_view s, std::string_view t) {
    std::vector<int> row(t.size() + 1);
    for (std::size_t j = 0; j <= t.size(); ++j) row[j] = static_cast<int>(j);
    for (std::size_t i = 1; i <= s.size(); ++i) {
        // One row serves the whole table: row[j] holds the previous row's value until it is
        // overwritten, and diagonal saves the previous row's value at j - 1, which the
        // substitution case needs.
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        for (std::size_t j = 1; j <= t.size(); ++j) {
            int above = row[j];
            int cost = s[i - 1] == t[j - 1] ? 0 : 1;
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + cost});
            diagonal = above;
        }
    }
    return row[t.size()];
}

std::string trimRight(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    return text;
}

// Pads to `width` characters (UTF-8 sequences count as one).
std::string padRight(const std::string& text, std::size_t width) {
    // Continuation bytes have the form 10xxxxxx and are not counted, so a two-byte letter takes
    // one column of padding.
    std::size_t chars = std::ranges::count_if(
        text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    return chars >= width ? text : text + std::string(width - chars, ' ');
}

// The candidate command words of `args`: tokens that are neither options nor the value of an
// option known at this level. An option that is unknown here, or that needs a value, swallows the
// next token.
Args stripFlags(const Args& args, const FlagSet& flags) {
    Args words;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& s = args[i];
        std::size_t left = args.size() - i - 1;
        if (s == "--") break;
        // A token such as "--name=x" carries its own value, so it never takes the next one.
        bool noEquals = s.find('=') == std::string::npos;
        bool longTakingValue = s.starts_with("--") && noEquals && [&] {
            const Flag* f = flags.Lookup(std::string_view(s).substr(2));
            return !f || f->TakesValue();
        }();
        bool shortTakingValue = s.starts_with("-") && noEquals && s.size() == 2 && [&] {
            const Flag* f = flags.ShorthandLookup(s[1]);
            return !f || f->TakesValue();
        }();
        if (longTakingValue || shortTakingValue) {
            // With at most one token left, that token is the option's value and no command word
            // can follow. For "--name x install", where --name takes a value, left is 2, so x is
            // skipped and install is kept.
            if (left <= 1) break;
            ++i;
            continue;
        }
        if (!s.empty() && s[0] != '-') words.push_back(s);
    }
    return words;
}

Args withoutFirst(const Args& args, const std::string& word) {
    Args rest = args;
    if (auto at = std::ranges::find(rest, word); at != rest.end()) rest.erase(at);
    return rest;
}

}  // namespace

Command::Command(std::string use, std::string shortText, std::string longText)
    : Use(std::move(use)), Short(std::move(shortText)), Long(std::move(longText)) {}

// Stores only addresses: the child is not owned, and neither it nor this command may move or be
// destroyed while the tree is in use.
void Command::AddCommand(Command& child) {
    child.parent_ = this;
    commands_.push_back(&child);
}

const Command& Command::root() const {
    return parent_ ? parent_->root() : *this;
}

Command& Command::root() {
    return parent_ ? parent_->root() : *this;
}

std::string Command::name() const {
    // The name is the first word of Use: "help [command]" gives "help". Without a space, find
    // returns npos and substr takes the whole text.
    return Use.substr(0, Use.find(' '));
}

std::string Command::commandPath() const {
    return parent_ ? parent_->commandPath() + " " + name() : name();
}

// Looks only among the command's local options, not its persistent ones. The mark set here is what
// validateRequiredFlags reads before the handler runs.
bool Command::MarkFlagRequired(std::string_view name) {
    return flags_.SetAnnotation(name, std::string(kRequiredAnnotation), {"true"});
}

// The ancestors' persistent options, the nearest ancestor's first when names repeat.
FlagSet Command::inheritedFlags() const {
    FlagSet inherited;
    for (const Command* p = parent_; p; p = p->parent_) inherited.AddFlagSet(p->persistentFlags_);
    return inherited;
}

// Own options (local and own persistent) that no ancestor's persistent option shadows.
FlagSet Command::localFlags() const {
    FlagSet inherited = inheritedFlags();
    FlagSet local;
    for (const FlagSet* own : {&flags_, &persistentFlags_}) {
        for (const Flag* f : own->Sorted()) {
            if (!inherited.Lookup(f->Name())) local.AddFlag(own->Share(f->Name()));
        }
    }
    return local;
}

std::string Command::useLine() const {
    std::string line = parent_ ? parent_->commandPath() + " " + Use : Use;
    bool anyFlags = localFlags().HasAvailableFlags() || inheritedFlags().HasAvailableFlags();
    // A Use text that already places "[flags]" itself does not get a second one.
    if (anyFlags && line.find("[flags]") == std::string::npos) line += " [flags]";
    return line;
}

bool Command::hasAvailableSubCommands() const {
    return std::ranges::any_of(commands_, [](const Command* c) { return c->isAvailableCommand(); });
}

bool Command::isAvailableCommand() const {
    // The built-in help command does not count as available. Otherwise a command whose only other
    // children are plain help topics would seem to have subcommands, and help would turn up among
    // the suggestions.
    if (parent_ && parent_->helpCommand_.get() == this) return false;
    return runnable() || hasAvailableSubCommands();
}

std::size_t Command::namePadding() const {
    std::size_t longest = kMinNamePadding;
    // The width comes from all siblings, listed or not, so that each row of the parent's list
    // lines up; it never falls below kMinNamePadding.
    if (parent_) {
        for (const Command* sibling : parent_->commands_)
            longest = std::max(longest, sibling->name().size());
    }
    return longest;
}

std::vector<const Command*> Command::sortedCommands() const {
    std::vector<const Command*> sorted(commands_.begin(), commands_.end());
    std::ranges::stable_sort(sorted, {}, &Command::name);
    return sorted;
}

// The lines of "Available Commands:"; the help command is listed although it is not offered.
std::string Command::availableCommandsText() const {
    std::string text;
    for (const Command* c : sortedCommands()) {
        if (c->isAvailableCommand() || c->name() == "help")
            text += "\n  " + padRight(c->name(), c->namePadding()) + " " + c->Short;
    }
    return text;
}

// The lines of "Additional help topics:": children without a handler, nor any descendant with one.
std::string Command::helpTopicsText() const {
    std::size_t padding = kMinNamePadding;
    for (const Command* c : commands_) padding = std::max(padding, c->commandPath().size());
    std::string text;
    for (const Command* c : sortedCommands()) {
        if (!c->runnable() && !c->hasAvailableSubCommands())
            text += "\n  " + padRight(c->commandPath(), padding) + " " + c->Short;
    }
    return text;
}

// Each section brings its own leading blank line and no trailing one, which is why the option
// texts are trimmed. Empty sections thus leave no gap, and the text ends with exactly one line
// feed.
std::string Command::UsageString() const {
    bool children = hasAvailableSubCommands();
    std::string text = "Usage:";
    if (runnable()) text += "\n  " + useLine();
    if (children) text += "\n  " + commandPath() + " [command]";
    if (children) text += "\n\nAvailable Commands:" + availableCommandsText();
    if (FlagSet local = localFlags(); local.HasAvailableFlags())
        text += "\n\nFlags:\n" + trimRight(local.FlagUsages());
    if (FlagSet inherited = inheritedFlags(); inherited.HasAvailableFlags())
        text += "\n\nGlobal Flags:\n" + trimRight(inherited.FlagUsages());
    if (std::string topics = helpTopicsText(); !topics.empty())
        text += "\n\nAdditional help topics:" + topics;
    if (children)
        text += "\n\nUse \"" + commandPath() +
                " [command] --help\" for more information about a command.";
    return text + "\n";
}

std::string Command::HelpString() const {
    std::string text;
    std::string opening = trimRight(Long.empty() ? Short : Long);
    if (!(Long.empty() && Short.empty())) text = opening + "\n\n";
    if (runnable() || !commands_.empty()) text += UsageString();
    return text;
}

void Command::Usage() const {
    printErr(UsageString());
}

void Command::printOut(std::string_view text) const {
    // The function is looked up at the root, so one set there serves every command in the tree.
    if (const OutputFunc& out = root().out_) return out(text);
    platform::WriteAll(platform::kStandardOutput, text);
}

void Command::printErr(std::string_view text) const {
    if (const OutputFunc& err = root().err_) return err(text);
    platform::WriteAll(platform::kStandardError, text);
}

// Available children close to `typed`: within two edits ignoring case, or starting with it; in
// the order they were added.
std::vector<std::string> Command::suggestionsFor(std::string_view typed) const {
    std::vector<std::string> suggestions;
    std::string lowerTyped = AsciiLowerCase(typed);
    for (const Command* c : commands_) {
        if (!c->isAvailableCommand()) continue;
        std::string lowerName = AsciiLowerCase(c->name());
        // The prefix test catches short beginnings that are too many edits away: "un" is seven
        // insertions from "uninstall" but still suggests it.
        if (levenshtein(lowerTyped, lowerName) <= kMaxSuggestionDistance ||
            lowerName.starts_with(lowerTyped))
            suggestions.push_back(c->name());
    }
    return suggestions;
}

std::string Command::suggestionsText(std::string_view typed) const {
    std::vector<std::string> suggestions = suggestionsFor(typed);
    if (suggestions.empty()) return {};
    std::string text = "\n\nDid you mean this?\n";
    for (const std::string& name : suggestions) text += "\t" + name + "\n";
    return text;
}

// Puts together the option set of every command in the tree: own options first, then own
// persistent ones, then the ancestors'.
void Command::prepareRun() {
    // Starting from an empty set lets a later Execute pick up options added since the last one.
    runFlags_ = FlagSet();
    runFlags_.AddFlagSet(flags_);
    runFlags_.AddFlagSet(persistentFlags_);
    runFlags_.AddFlagSet(inheritedFlags());
    for (Command* child : commands_) child->prepareRun();
}

// Goes down one level for each leading word that names a child. Only the matched names are
// removed, so options typed before a command stay in the arguments: if --debug takes no value,
// "--debug install" selects install with "--debug" left for execute to parse.
Command::Found Command::find(const Args& args) {
    Command* current = this;
    Args remaining = args;
    while (true) {
        Args words = stripFlags(remaining, current->runFlags_);
        if (words.empty()) break;
        auto next = std::ranges::find_if(current->commands_,
                                         [&](const Command* c) { return c->name() == words[0]; });
        if (next == current->commands_.end()) break;
        remaining = withoutFirst(remaining, words[0]);
        current = *next;
    }
    Found found{current, remaining, {}};
    // Only the root rejects unknown words; below it they are the command's positional words.
    if (!current->commands_.empty() && !current->parent_) {
        Args words = stripFlags(remaining, current->runFlags_);
        if (!words.empty()) {
            found.error =
                Fail("unknown command " + GoQuote(words[0]) + " for " +
                     GoQuote(current->commandPath()) + current->suggestionsText(words[0]));
        }
    }
    return found;
}

// Needs prepareRun first, because it checks runFlags_ for a help option that is already there, own
// or inherited. If -h is taken, the option gets no short form. Adding it to flags_ makes it show
// in the usage text, and the second merge lets the coming parse accept it.
void Command::initDefaultHelpFlag() {
    if (runFlags_.Lookup("help")) return;
    char shorthand = runFlags_.ShorthandLookup('h') ? 0 : 'h';
    flags_.Bool("help", shorthand, false, "help for " + name());
    runFlags_.AddFlagSet(flags_);
}

void Command::initDefaultHelpCmd() {
    if (commands_.empty() || helpCommand_) return;
    helpCommand_ = std::make_unique<Command>(
        "help [command]", "Help about any command",
        "Help provides help for any command in the application.\nSimply type " + name() +
            " help [path to command] for full details.");
    helpCommand_->Run = [](Command& help, const Args& words) {
        // Uses the same search as a normal run, starting at the root. No words select the root
        // itself, and extra words below a found command are ignored.
        Found found = help.root().find(words);
        if (found.error) {
            // The named command is not executed here, so its help option must be added now to
            // appear in the printed text.
            found.command->initDefaultHelpFlag();
            help.printOut(found.command->HelpString());
            return 0;
        }
        help.printErr("Unknown help topic " + GoQuoteList(words) + "\n");
        help.root().Usage();
        return 0;
    };
    AddCommand(*helpCommand_);
}

Status Command::validateRequiredFlags() const {
    std::string missing;
    for (const Flag* f : runFlags_.Sorted()) {
        auto mark = f->Annotations().find(std::string(kRequiredAnnotation));
        if (mark == f->Annotations().end() || mark->second.empty() || mark->second[0] != "true")
            continue;
        // Only an option that was set counts; having a default value is not enough.
        if (f->Changed()) continue;
        // The separator closes one quote and opens the next, so options a and b read as "a", "b"
        // once the message adds the outer quotes.
        missing += (missing.empty() ? "" : "\", \"") + f->Name();
    }
    if (missing.empty()) return {};
    return Fail("required flag(s) \"" + missing + "\" not set");
}

// Runs the nearest pre-run hook up the tree; its error ends the run.
Status Command::runPersistentPreRun(const Args& positional) {
    for (Command* p = this; p; p = p->parent_) {
        // The hook receives the chosen command, not the ancestor that defines it. Hooks further up
        // are not run.
        if (p->PersistentPreRun) return p->PersistentPreRun(*this, positional);
    }
    return {};
}

// Runs the chosen command; `helpRequested` tells that its help text is wanted instead.
Result<int> Command::execute(const Args& args, bool& helpRequested) {
    initDefaultHelpFlag();
    if (Status parsed = runFlags_.Parse(args); !parsed) return std::unexpected(parsed.error());
    const Flag* help = runFlags_.Lookup("help");
    // Help is decided before the hook and the required options are checked, so asking for it works
    // without them. A command without a handler shows its help as well, and both count as success.
    // Parse errors still come first.
    helpRequested = (help && help->ValueText() == "true") || !runnable();
    if (helpRequested) return 0;
    const Args& positional = runFlags_.Args();
    if (Status hooked = runPersistentPreRun(positional); !hooked)
        return std::unexpected(hooked.error());
    if (Status required = validateRequiredFlags(); !required)
        return std::unexpected(required.error());
    return Run(*this, positional);
}

Result<int> Command::Execute(const Args& args) {
    // A call on any command starts over at the root, so args must hold the full command path.
    if (parent_) return root().Execute(args);
    // Must come before prepareRun, so that the help command gets its option set like the others.
    initDefaultHelpCmd();
    prepareRun();
    Found found = find(args);
    // A Status is true on success, so this branch handles the unknown word that find reports.
    if (!found.error) {
        printErr("Error: " + found.error.error().text + "\n");
        printErr("Run '" + found.command->commandPath() + " --help' for usage.\n");
        return std::unexpected(found.error.error());
    }
    bool helpRequested = false;
    Result<int> result = found.command->execute(found.args, helpRequested);
    if (helpRequested) printOut(found.command->HelpString());
    if (result) return result;
    printErr("Error: " + result.error().text + "\n");
    // Either the chosen command or the root can suppress the usage text; the error line above is
    // printed regardless.
    if (!found.command->SilenceUsage && !SilenceUsage)
        printErr(found.command->UsageString() + "\n");
    return result;
}

}  // namespace orvella::cli
