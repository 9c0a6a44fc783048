/*
 * Splits an argument list into option values and positional words, and lays out the option listing
 * for help texts. Registration builds option objects on the heap and appends them to one list,
 * which lookups, parsing and listing all walk. Parse hands each dash token to the long or the
 * short parser; these find the option, work out its value and go through FlagSet::Set, which wraps
 * a conversion error with the option's name. Both parsers may also consume the following token
 * from the shared remainder, so Parse must not look ahead by itself.
 */
#include "cli/flag.h"

#include <algorithm>

#include "core/quote.h"

namespace orvella::cli {
namespace {

// Go's strconv.ParseBool, with its error text.
Result<bool> parseBool(std::string_view text) {
    // Only these exact spellings count: "yes" or "tRUE" is an error, not true or false.
    for (std::string_view yes : {"1", "t", "T", "true", "TRUE", "True"})
        if (text == yes) return true;
    for (std::string_view no : {"0", "f", "F", "false", "FALSE", "False"})
        if (text == no) return false;
    return Fail("strconv.ParseBool: parsing " + GoQuote(text) + ": invalid syntax");
}

}  // namespace

// The default is copied into defValue_ and moved to the target only in the body. ownText_ is
// declared after target_, so while target_ is initialised its address may be taken but nothing may
// be stored in it. A bound variable is kept as a bare pointer and must outlive the option.
Flag::Flag(std::string name, char shorthand, std::string usage, std::string* target,
           std::string defaultValue)
    : name_(std::move(name)),
      shorthand_(shorthand),
      usage_(std::move(usage)),
      target_(target ? target : &ownText_),
      defValue_(defaultValue) {
    *std::get<std::string*>(target_) = std::move(defaultValue);
}

// The store has to wait for the body: ownBool_ gets its false initialiser after target_ is set,
// which would overwrite an earlier store.
Flag::Flag(std::string name, char shorthand, std::string usage, bool* target, bool defaultValue)
    : name_(std::move(name)),
      shorthand_(shorthand),
      usage_(std::move(usage)),
      target_(target ? target : &ownBool_),
      defValue_(defaultValue ? "true" : "false") {
    *std::get<bool*>(target_) = defaultValue;
}

std::string Flag::ValueText() const {
    if (auto* b = std::get_if<bool*>(&target_)) return **b ? "true" : "false";
    return *std::get<std::string*>(target_);
}

Status Flag::Set(std::string_view text) {
    if (auto* b = std::get_if<bool*>(&target_)) {
        auto value = parseBool(text);
        if (!value) return std::unexpected(value.error());
        **b = *value;
    } else {
        *std::get<std::string*>(target_) = std::string(text);
    }
    // Reached only after a successful conversion. Setting a value equal to the default still
    // counts as set.
    changed_ = true;
    return {};
}

std::string Flag::DisplayName() const {
    if (shorthand_ != 0) return std::string("-") + shorthand_ + ", --" + name_;
    return "--" + name_;
}

// The returned reference stays valid as the list grows, because the vector holds pointers and the
// option itself never moves.
Flag& FlagSet::add(std::shared_ptr<Flag> flag) {
    formal_.push_back(flag);
    return *flag;
}

Flag& FlagSet::StringVar(std::string& target, std::string name, char shorthand,
                         std::string defaultValue, std::string usage) {
    return add(std::make_shared<Flag>(std::move(name), shorthand, std::move(usage), &target,
                                      std::move(defaultValue)));
}

Flag& FlagSet::String(std::string name, char shorthand, std::string defaultValue,
                      std::string usage) {
    // The typed null leaves the option unbound, so the constructor points it at its own storage.
    return add(std::make_shared<Flag>(std::move(name), shorthand, std::move(usage),
                                      static_cast<std::string*>(nullptr), std::move(defaultValue)));
}

Flag& FlagSet::BoolVar(bool& target, std::string name, char shorthand, bool defaultValue,
                       std::string usage) {
    return add(std::make_shared<Flag>(std::move(name), shorthand, std::move(usage), &target,
                                      defaultValue));
}

Flag& FlagSet::Bool(std::string name, char shorthand, bool defaultValue, std::string usage) {
    return add(std::make_shared<Flag>(std::move(name), shorthand, std::move(usage),
                                      static_cast<bool*>(nullptr), defaultValue));
}

// The first option added under a name wins, so the order in which sets are merged decides which
// one is parsed. Only long names are compared, not letters.
void FlagSet::AddFlag(const std::shared_ptr<Flag>& flag) {
    if (!Lookup(flag->Name())) formal_.push_back(flag);
}

void FlagSet::AddFlagSet(const FlagSet& other) {
    for (const auto& flag : other.formal_) AddFlag(flag);
}

Flag* FlagSet::Lookup(std::string_view name) const {
    for (const auto& flag : formal_)
        if (flag->Name() == name) return flag.get();
    return nullptr;
}

std::shared_ptr<Flag> FlagSet::Share(std::string_view name) const {
    for (const auto& flag : formal_)
        if (flag->Name() == name) return flag;
    return nullptr;
}

Flag* FlagSet::ShorthandLookup(char shorthand) const {
    // Options without a letter store 0, so a search for 0 would match the first of them.
    if (shorthand == 0) return nullptr;
    for (const auto& flag : formal_)
        if (flag->Shorthand() == shorthand) return flag.get();
    return nullptr;
}

Status FlagSet::Set(std::string_view name, std::string_view value) {
    Flag* flag = Lookup(name);
    if (!flag) return Fail("no such flag -" + std::string(name));
    if (auto done = flag->Set(value); !done) {
        return Fail("invalid argument " + GoQuote(value) + " for " + GoQuote(flag->DisplayName()) +
                    " flag: " + done.error().text);
    }
    return {};
}

bool FlagSet::SetAnnotation(std::string_view name, const std::string& key,
                            std::vector<std::string> values) {
    Flag* flag = Lookup(name);
    if (!flag) return false;
    // Replaces any values already stored under this key.
    flag->SetAnnotation(key, std::move(values));
    return true;
}

std::vector<Flag*> FlagSet::Sorted() const {
    std::vector<Flag*> sorted;
    for (const auto& flag : formal_) sorted.push_back(flag.get());
    std::ranges::sort(sorted, {}, &Flag::Name);
    return sorted;
}

bool FlagSet::HasAvailableFlags() const {
    return std::ranges::any_of(formal_, [](const auto& flag) { return !flag->Hidden(); });
}

Status FlagSet::Parse(const std::vector<std::string>& args) {
    // Only the positional words start afresh; option values and their set marks from an earlier
    // run stay.
    args_.clear();
    // Reversed so that taking the next token is a cheap pop, here and in the parsers that consume
    // a value.
    std::vector<std::string> rest(args.rbegin(), args.rend());  // back() is the next token
    while (!rest.empty()) {
        std::string token = std::move(rest.back());
        rest.pop_back();
        // An empty token and a lone "-" are positional; past this test token[1] exists.
        if (token.size() < 2 || token[0] != '-') {
            args_.push_back(std::move(token));
            continue;
        }
        if (token == "--") {
            // Walking backwards restores the original order: "a -- -b c" gives a, -b, c.
            args_.insert(args_.end(), rest.rbegin(), rest.rend());
            break;
        }
        Status parsed = token[1] == '-' ? parseLongArg(token, rest) : parseShortArg(token, rest);
        // Options set before the failing token keep their new values.
        if (!parsed) return parsed;
    }
    return {};
}

// "--name", "--name=value" or "--name value".
Status FlagSet::parseLongArg(const std::string& token, std::vector<std::string>& rest) {
    std::string_view name = std::string_view(token).substr(2);
    if (name.empty() || name[0] == '-' || name[0] == '=') return Fail("bad flag syntax: " + token);
    auto equals = name.find('=');
    Flag* flag = Lookup(name.substr(0, equals));
    if (!flag) return Fail("unknown flag: --" + std::string(name.substr(0, equals)));
    // The split is at the first "=", so "--name=a=b" sets "a=b" and "--name=" sets an empty text.
    if (equals != std::string_view::npos) return Set(flag->Name(), name.substr(equals + 1));
    // A boolean never consumes the next token: in "--name false" the word false becomes
    // positional.
    if (!flag->TakesValue()) return Set(flag->Name(), "true");
    if (rest.empty()) return Fail("flag needs an argument: " + token);
    // The next token is taken whatever it looks like, even "--" or another option.
    std::string value = std::move(rest.back());
    rest.pop_back();
    return Set(flag->Name(), value);
}

// "-abc": one-letter options one after the other; the last may take the next token as value.
Status FlagSet::parseShortArg(const std::string& token, std::vector<std::string>& rest) {
    std::string shorthands = token.substr(1);
    while (!shorthands.empty()) {
        if (Status parsed = parseSingleShortArg(shorthands, rest); !parsed) return parsed;
    }
    return {};
}

// Handles the first letter and leaves the unread ones in `shorthands`, so each successful call
// shortens it and the caller's loop ends. For a text option "-ofile" and "-o=file" both give
// "file"; for booleans "-ab" sets a, then b.
Status FlagSet::parseSingleShortArg(std::string& shorthands, std::vector<std::string>& rest) {
    char letter = shorthands[0];
    Flag* flag = ShorthandLookup(letter);
    if (!flag) {
        return Fail("unknown shorthand flag: " + GoQuoteByte(static_cast<unsigned char>(letter)) +
                    " in -" + shorthands);
    }
    std::string value;
    std::string remaining = shorthands.substr(1);
    // Needs at least one character after "="; with "-o=" a text option falls through and receives
    // "=" itself.
    if (shorthands.size() > 2 && shorthands[1] == '=') {
        value = shorthands.substr(2);
        remaining.clear();
    } else if (!flag->TakesValue()) {
        value = "true";
    } else if (shorthands.size() > 1) {
        value = shorthands.substr(1);
        remaining.clear();
    } else if (!rest.empty()) {
        value = std::move(rest.back());
        rest.pop_back();
    } else {
        return Fail("flag needs an argument: " + GoQuoteByte(static_cast<unsigned char>(letter)) +
                    " in -" + shorthands);
    }
    shorthands = std::move(remaining);
    return Set(flag->Name(), value);
}

namespace {

// The type word shown after the name, and the help text with a back-quoted word unquoted:
// "path to `file`" shows as "--name file   path to file".
std::pair<std::string, std::string> unquoteUsage(const Flag& flag) {
    const std::string& usage = flag.Usage();
    auto open = usage.find('`');
    if (open != std::string::npos) {
        // Only the first pair of back quotes counts; an unpaired one stays in the text.
        auto close = usage.find('`', open + 1);
        if (close != std::string::npos) {
            std::string word = usage.substr(open + 1, close - open - 1);
            return {word, usage.substr(0, open) + word + usage.substr(close + 1)};
        }
    }
    return {flag.TakesValue() ? "string" : "", usage};
}

// Decides whether the listing leaves out the "(default ...)" suffix.
bool defaultIsZero(const Flag& flag) {
    return flag.GetKind() == Flag::Kind::Boolean ? flag.DefValue() == "false"
                                                 : flag.DefValue().empty();
}

std::string leftPart(const Flag& flag, const std::string& typeWord) {
    // Both prefixes are eight characters wide, so long names line up with or without a letter.
    std::string line = flag.Shorthand() != 0 ? std::string("  -") + flag.Shorthand() + ", --"
                                             : std::string("      --");
    line += flag.Name();
    if (!typeWord.empty()) line += " " + typeWord;
    return line;
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text; FlagUsages inserts a replacement that itself
    // starts with "\n", which would otherwise match forever.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

std::string FlagSet::FlagUsages() const {
    std::vector<std::pair<std::string, std::string>> lines;  // left part, help text
    std::size_t width = 0;
    for (const Flag* flag : Sorted()) {
        if (flag->Hidden()) continue;
        auto [typeWord, usage] = unquoteUsage(*flag);
        std::string left = leftPart(*flag, typeWord);
        width = std::max(width, left.size());
        if (!defaultIsZero(*flag)) {
            usage += flag->GetKind() == Flag::Kind::Text
                         ? " (default " + GoQuote(flag->DefValue()) + ")"
                         : " (default " + flag->DefValue() + ")";
        }
        lines.emplace_back(std::move(left), std::move(usage));
    }
    std::string out;
    // Continuation lines start in the help column. If the longest left part has 20 bytes, that
    // column follows 23 blanks, and a left part of 14 is padded with 9.
    std::string continuation = "\n" + std::string(width + 3, ' ');
    for (const auto& [left, usage] : lines) {
        out += left + std::string(width + 3 - left.size(), ' ') +
               replaceAll(usage, "\n", continuation) + "\n";
    }
    return out;
}

}  // namespace orvella::cli
