#include "cli/command.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "cli/fd_output.h"
#include "cli/quote.h"

namespace orvella::cli {
namespace {

constexpr std::size_t kMinNamePadding = 11;
constexpr int kMaxSuggestionDistance = 2;

std::string toLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Edit distance with unit-cost insertions, deletions and substitutions, byte by byte.
int levenshtein(std::string_view s, std::string_view t) {
    std::vector<int> row(t.size() + 1);
    for (std::size_t j = 0; j <= t.size(); ++j) row[j] = static_cast<int>(j);
    for (std::size_t i = 1; i <= s.size(); ++i) {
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
        bool noEquals = s.find('=') == std::string::npos;
        bool longTakingValue = s.starts_with("--") && noEquals && [&] {
            const Flag* f = flags.Lookup(std::string_view(s).substr(2));
            return !f || f->NoOptDefVal().empty();
        }();
        bool shortTakingValue = s.starts_with("-") && noEquals && s.size() == 2 && [&] {
            const Flag* f = flags.ShorthandLookup(s[1]);
            return !f || f->NoOptDefVal().empty();
        }();
        if (longTakingValue || shortTakingValue) {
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

bool isAdditionalHelpTopic(const Command& cmd) {
    if (cmd.Runnable()) return false;
    return std::ranges::all_of(cmd.Commands(),
                               [](const Command* c) { return isAdditionalHelpTopic(*c); });
}

}  // namespace

Command::Command(std::string use, std::string shortText, std::string longText)
    : Use(std::move(use)), Short(std::move(shortText)), Long(std::move(longText)) {}

void Command::AddCommand(Command& child) {
    child.parent_ = this;
    commands_.push_back(&child);
}

Command& Command::Root() {
    return parent_ ? parent_->Root() : *this;
}

std::string Command::Name() const {
    return Use.substr(0, Use.find(' '));
}

std::string Command::CommandPath() const {
    return parent_ ? parent_->CommandPath() + " " + Name() : Name();
}

FlagSet Command::parentsPersistentFlags() const {
    FlagSet parents;
    for (const Command* p = parent_; p; p = p->parent_) parents.AddFlagSet(p->persistentFlags_);
    return parents;
}

void Command::mergePersistentFlags() {
    flags_.AddFlagSet(persistentFlags_);
    flags_.AddFlagSet(parentsPersistentFlags());
}

FlagSet Command::LocalFlags() {
    mergePersistentFlags();
    FlagSet parents = parentsPersistentFlags();
    FlagSet local;
    for (const FlagSet* own : {&flags_, &persistentFlags_}) {
        for (const Flag* f : own->Sorted()) {
            if (!parents.Lookup(f->Name())) local.AddFlag(own->Share(f->Name()));
        }
    }
    return local;
}

FlagSet Command::InheritedFlags() {
    FlagSet local = LocalFlags();
    FlagSet inherited;
    FlagSet parents = parentsPersistentFlags();
    for (const Flag* f : parents.Sorted()) {
        if (!local.Lookup(f->Name())) inherited.AddFlag(parents.Share(f->Name()));
    }
    return inherited;
}

bool Command::MarkFlagRequired(std::string_view name) {
    return flags_.SetAnnotation(name, std::string(kRequiredAnnotation), {"true"});
}

bool Command::MarkPersistentFlagRequired(std::string_view name) {
    return persistentFlags_.SetAnnotation(name, std::string(kRequiredAnnotation), {"true"});
}

std::string Command::UseLine() {
    mergePersistentFlags();
    std::string line = parent_ ? parent_->CommandPath() + " " + Use : Use;
    if (flags_.HasAvailableFlags() && line.find("[flags]") == std::string::npos) line += " [flags]";
    return line;
}

bool Command::HasAvailableSubCommands() const {
    return std::ranges::any_of(commands_, [](const Command* c) { return c->IsAvailableCommand(); });
}

bool Command::IsAvailableCommand() const {
    if (parent_ && parent_->helpCommand_.get() == this) return false;
    return Runnable() || HasAvailableSubCommands();
}

std::size_t Command::namePadding() const {
    std::size_t longest = kMinNamePadding;
    if (parent_) {
        for (const Command* sibling : parent_->commands_)
            longest = std::max(longest, sibling->Name().size());
    }
    return longest;
}

std::vector<const Command*> Command::sortedCommands() const {
    std::vector<const Command*> sorted(commands_.begin(), commands_.end());
    std::ranges::stable_sort(sorted, {}, &Command::Name);
    return sorted;
}

// The lines of "Available Commands:"; the help command is listed although it is not offered.
std::string Command::availableCommandsText() const {
    std::string text;
    for (const Command* c : sortedCommands()) {
        if (c->IsAvailableCommand() || c->Name() == "help")
            text += "\n  " + padRight(c->Name(), c->namePadding()) + " " + c->Short;
    }
    return text;
}

// The lines of "Additional help topics:": children that only carry texts.
std::string Command::helpTopicsText() const {
    std::size_t padding = kMinNamePadding;
    for (const Command* c : commands_) padding = std::max(padding, c->CommandPath().size());
    std::string text;
    for (const Command* c : sortedCommands()) {
        if (isAdditionalHelpTopic(*c))
            text += "\n  " + padRight(c->CommandPath(), padding) + " " + c->Short;
    }
    return text;
}

std::string Command::UsageString() {
    mergePersistentFlags();
    bool children = HasAvailableSubCommands();
    std::string text = "Usage:";
    if (Runnable()) text += "\n  " + UseLine();
    if (children) text += "\n  " + CommandPath() + " [command]";
    if (children) text += "\n\nAvailable Commands:" + availableCommandsText();
    if (FlagSet local = LocalFlags(); local.HasAvailableFlags())
        text += "\n\nFlags:\n" + trimRight(local.FlagUsages());
    if (FlagSet inherited = InheritedFlags(); inherited.HasAvailableFlags())
        text += "\n\nGlobal Flags:\n" + trimRight(inherited.FlagUsages());
    if (std::string topics = helpTopicsText(); !topics.empty())
        text += "\n\nAdditional help topics:" + topics;
    if (children)
        text += "\n\nUse \"" + CommandPath() +
                " [command] --help\" for more information about a command.";
    return text + "\n";
}

std::string Command::HelpString() {
    std::string text;
    std::string opening = trimRight(Long.empty() ? Short : Long);
    if (!(Long.empty() && Short.empty())) text = opening + "\n\n";
    if (Runnable() || HasSubCommands()) text += UsageString();
    return text;
}

void Command::Usage() {
    PrintErr(UsageString());
}

void Command::Help() {
    PrintOut(HelpString());
}

void Command::PrintOut(std::string_view text) {
    for (Command* c = this; c; c = c->parent_) {
        if (c->out_) return c->out_(text);
    }
    WriteAll(STDOUT_FILENO, text);
}

void Command::PrintErr(std::string_view text) {
    for (Command* c = this; c; c = c->parent_) {
        if (c->err_) return c->err_(text);
    }
    WriteAll(STDERR_FILENO, text);
}

std::vector<std::string> Command::SuggestionsFor(std::string_view typed) const {
    std::vector<std::string> suggestions;
    std::string lowerTyped = toLower(typed);
    for (const Command* c : commands_) {
        if (!c->IsAvailableCommand()) continue;
        std::string lowerName = toLower(c->Name());
        if (levenshtein(lowerTyped, lowerName) <= kMaxSuggestionDistance ||
            lowerName.starts_with(lowerTyped))
            suggestions.push_back(c->Name());
    }
    return suggestions;
}

std::string Command::suggestionsText(std::string_view typed) const {
    std::vector<std::string> suggestions = SuggestionsFor(typed);
    if (suggestions.empty()) return {};
    std::string text = "\n\nDid you mean this?\n";
    for (const std::string& name : suggestions) text += "\t" + name + "\n";
    return text;
}

Command::Found Command::Find(const Args& args) {
    Command* current = this;
    Args remaining = args;
    while (true) {
        current->mergePersistentFlags();
        Args words = stripFlags(remaining, current->flags_);
        if (words.empty()) break;
        auto next = std::ranges::find_if(current->commands_,
                                         [&](const Command* c) { return c->Name() == words[0]; });
        if (next == current->commands_.end()) break;
        remaining = withoutFirst(remaining, words[0]);
        current = *next;
    }
    Found found{current, remaining, {}};
    // Only the root rejects unknown words; below it they are the command's positional words.
    if (current->HasSubCommands() && !current->parent_) {
        Args words = stripFlags(remaining, current->flags_);
        if (!words.empty()) {
            found.error =
                Fail("unknown command " + GoQuote(words[0]) + " for " +
                     GoQuote(current->CommandPath()) + current->suggestionsText(words[0]));
        }
    }
    return found;
}

void Command::initDefaultHelpFlag() {
    mergePersistentFlags();
    if (flags_.Lookup("help")) return;
    std::string name = Name();
    char shorthand = flags_.ShorthandLookup('h') ? 0 : 'h';
    flags_.Bool("help", shorthand, false, "help for " + (name.empty() ? "this command" : name));
}

void Command::initDefaultHelpCmd() {
    if (!HasSubCommands()) return;
    if (!helpCommand_) {
        helpCommand_ = std::make_unique<Command>(
            "help [command]", "Help about any command",
            "Help provides help for any command in the application.\nSimply type " + Name() +
                " help [path to command] for full details.");
        helpCommand_->Run = [](Command& help, const Args& words) {
            Found found = help.Root().Find(words);
            if (found.error) {
                found.command->initDefaultHelpFlag();
                found.command->Help();
                return;
            }
            help.PrintErr("Unknown help topic " + GoQuoteList(words) + "\n");
            help.Root().Usage();
        };
    }
    std::erase(commands_, helpCommand_.get());
    AddCommand(*helpCommand_);
}

Status Command::validateRequiredFlags() {
    std::string missing;
    for (const Flag* f : flags_.Sorted()) {
        auto mark = f->Annotations().find(std::string(kRequiredAnnotation));
        if (mark == f->Annotations().end() || mark->second.empty() || mark->second[0] != "true")
            continue;
        if (f->Changed()) continue;
        missing += (missing.empty() ? "" : "\", \"") + f->Name();
    }
    if (missing.empty()) return {};
    return Fail("required flag(s) \"" + missing + "\" not set");
}

// Runs the nearest pre-run hook up the tree, preferring the one that can fail.
Status Command::runPersistentPreRun(const Args& positional) {
    for (Command* p = this; p; p = p->parent_) {
        if (p->PersistentPreRunE) return p->PersistentPreRunE(*this, positional);
        if (p->PersistentPreRun) {
            p->PersistentPreRun(*this, positional);
            break;
        }
    }
    return {};
}

// Runs the chosen command; `helpRequested` tells that its help text is wanted instead.
Status Command::execute(const Args& args, bool& helpRequested) {
    initDefaultHelpFlag();
    if (Status parsed = flags_.Parse(args); !parsed) return parsed;
    const Flag* help = flags_.Lookup("help");
    helpRequested = (help && help->ValueText() == "true") || !Runnable();
    if (helpRequested) return {};
    const Args& positional = flags_.Args();
    if (Status hooked = runPersistentPreRun(positional); !hooked) return hooked;
    if (Status required = validateRequiredFlags(); !required) return required;
    if (RunE) return RunE(*this, positional);
    Run(*this, positional);
    return {};
}

Status Command::Execute(const Args& args) {
    if (parent_) return Root().Execute(args);
    initDefaultHelpCmd();
    Found found = Find(args);
    if (!found.error) {
        PrintErr("Error: " + found.error.error().text + "\n");
        PrintErr("Run '" + found.command->CommandPath() + " --help' for usage.\n");
        return found.error;
    }
    bool helpRequested = false;
    Status result = found.command->execute(found.args, helpRequested);
    if (helpRequested) found.command->Help();
    if (result) return result;
    PrintErr("Error: " + result.error().text + "\n");
    if (!found.command->SilenceUsage && !SilenceUsage)
        PrintErr(found.command->UsageString() + "\n");
    return result;
}

}  // namespace orvella::cli
