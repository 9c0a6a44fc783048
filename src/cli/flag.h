// Options of the command tree: one option (`Flag`) and an ordered set of options (`FlagSet`) with
// the parser that splits an argument list into option values and positional words.
//
// An option takes a text or a boolean value. Its value lives in a variable the caller binds (the
// default is stored into it at registration) or, unbound, inside the option. Options are shared
// between sets: a command's full set holds the same option objects as the sets they were declared
// in, so a value set through one set is seen through all of them.
//
// Thread-safety: none; the command tree is built and run on one thread.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/error.h"

namespace orvella::cli {

class Flag {
  public:
    enum class Kind { Text, Boolean };

    Flag(std::string name, char shorthand, std::string usage, std::string* target,
         std::string defaultValue);
    Flag(std::string name, char shorthand, std::string usage, bool* target, bool defaultValue);
    Flag(const Flag&) = delete;
    Flag& operator=(const Flag&) = delete;

    const std::string& Name() const { return name_; }
    char Shorthand() const { return shorthand_; }  // 0 when the option has no one-letter name
    const std::string& Usage() const { return usage_; }
    Kind GetKind() const {
        return std::holds_alternative<bool*>(target_) ? Kind::Boolean : Kind::Text;
    }
    // The default as text, captured at registration ("false" for a boolean without default).
    const std::string& DefValue() const { return defValue_; }
    // A text option takes a value; a boolean given without one is set to true.
    bool TakesValue() const { return GetKind() == Kind::Text; }
    // The current value as text: the text itself, or "true" / "false".
    std::string ValueText() const;
    // Where a text option's value lives, for a caller that cleans it in place without marking the
    // option as set; null for a boolean.
    std::string* TextTarget() const {
        auto* text = std::get_if<std::string*>(&target_);
        return text ? *text : nullptr;
    }
    // True once the option has been set from text (on the command line or by the program).
    bool Changed() const { return changed_; }
    bool Hidden() const { return hidden_; }
    void SetHidden(bool hidden) { hidden_ = hidden; }

    // Annotations: a name mapped to a list of texts.
    const std::map<std::string, std::vector<std::string>>& Annotations() const {
        return annotations_;
    }
    void SetAnnotation(const std::string& key, std::vector<std::string> values) {
        annotations_[key] = std::move(values);
    }

    // Converts `text` into the value and marks the option as set. On failure the value and the
    // mark are unchanged and the conversion's message is returned (e.g. a boolean's
    // `strconv.ParseBool: parsing "maybe": invalid syntax`).
    Status Set(std::string_view text);

    // "-s, --name" with a one-letter name, else "--name": how messages name the option.
    std::string DisplayName() const;

  private:
    std::string name_;
    char shorthand_;
    std::string usage_;
    std::variant<std::string*, bool*> target_;
    std::string defValue_;
    bool changed_ = false;
    bool hidden_ = false;
    std::map<std::string, std::vector<std::string>> annotations_;
    std::string ownText_;
    bool ownBool_ = false;
};

class FlagSet {
  public:
    // Registration. A bound variable receives the default at once. Unbound options keep their
    // value inside. `shorthand` 0 means no one-letter name.
    Flag& StringVar(std::string& target, std::string name, char shorthand, std::string defaultValue,
                    std::string usage);
    Flag& String(std::string name, char shorthand, std::string defaultValue, std::string usage);
    Flag& BoolVar(bool& target, std::string name, char shorthand, bool defaultValue,
                  std::string usage);
    Flag& Bool(std::string name, char shorthand, bool defaultValue, std::string usage);

    // Adds an option shared with another set; does nothing when the name is taken.
    void AddFlag(const std::shared_ptr<Flag>& flag);
    void AddFlagSet(const FlagSet& other);

    Flag* Lookup(std::string_view name) const;
    // The named option for sharing with another set; null when there is none.
    std::shared_ptr<Flag> Share(std::string_view name) const;
    Flag* ShorthandLookup(char shorthand) const;
    // Sets the named option from text, marking it as set. Errors: "no such flag -<name>", or
    // "invalid argument %q for %q flag: <conversion message>".
    Status Set(std::string_view name, std::string_view value);
    // False when there is no such option.
    bool SetAnnotation(std::string_view name, const std::string& key,
                       std::vector<std::string> values);

    // All options in ascending byte order of their long names.
    std::vector<Flag*> Sorted() const;
    bool HasAvailableFlags() const;

    // Parses `args`: options in any position, "--" ends them. Positional words are kept in order
    // in Args(). Stops at the first error, whose message is returned.
    Status Parse(const std::vector<std::string>& args);
    const std::vector<std::string>& Args() const { return args_; }

    // The option listing: one line per visible option in name order, help texts aligned three
    // spaces after the longest left part, each line ending in "\n".
    std::string FlagUsages() const;

  private:
    Flag& add(std::shared_ptr<Flag> flag);
    Status parseLongArg(const std::string& token, std::vector<std::string>& rest);
    Status parseShortArg(const std::string& token, std::vector<std::string>& rest);
    Status parseSingleShortArg(std::string& shorthands, std::vector<std::string>& rest);

    std::vector<std::shared_ptr<Flag>> formal_;  // registration order
    std::vector<std::string> args_;
};

}  // namespace orvella::cli
