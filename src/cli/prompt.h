// Asking on the terminal for mandatory options that were not given, and the checks of the values
// that were.
//
// Works on any option set, guided by conventions: the options named "help" and "verbose" are
// never asked for, nor is an option that carries the annotation "NotMandatory". An option marked
// "NotEmpty" takes no empty or blank value, given or answered; one marked "Trimmed" loses the
// blanks around its value. Prompts and the masked echo go where PromptOutput shows them; answers
// are read from standard input (see AnswerReader).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "cli/flag.h"
#include "cli/prompt_output.h"
#include "core/error.h"

namespace orvella::cli {

inline constexpr std::string_view kNotMandatoryAnnotation = "NotMandatory";
inline constexpr std::string_view kNotEmptyAnnotation = "NotEmpty";
inline constexpr std::string_view kTrimmedAnnotation = "Trimmed";

// Each marks `flagName` of `flagSet`; nothing happens when there is no such option.
// Never to be asked for (annotation "NotMandatory": {"Yupp"}).
void SetFlagAsNotMandatory(FlagSet& flagSet, std::string_view flagName);
// No empty or blank value, neither given nor answered.
void SetFlagAsNotEmpty(FlagSet& flagSet, std::string_view flagName);
// Leading and trailing blanks of its value are dropped.
void SetFlagAsTrimmed(FlagSet& flagSet, std::string_view flagName);

// The values given on the command line: trims those of the options marked "Trimmed", then fails
// with "'<name>' must not be empty" for the first option (in name order) marked "NotEmpty" that
// was given an empty or blank value. Asks nothing.
Status CheckGivenValues(FlagSet& flags);

// Visits every option of `flags` in byte order of their names and asks for each one whose current
// value is empty and that is neither "help", "verbose" nor marked not mandatory: prints
// "\nPlease enter '<name>' (<help text>):\n" and reads the answer, masked when the name contains
// "password", else one word with the default value standing in for an empty one. Each answer,
// even an empty one, is set into its option as if typed on the command line, except that:
// - an empty or blank answer for an option marked "NotEmpty" is refused: when standard input is a
//   terminal, "'<name>' must not be empty" is shown and the question asked again; otherwise that
//   text is the error;
// - an answer that `check` refuses is treated alike, the refusal's text shown in place of that
//   text;
// - end of input at a prompt fails with "no answer for '<name>': input ended", and nothing more
//   is asked.
// `check` sees each non-empty answer and may clean it in place (a server address reduced to its
// base); it is the rule the option's given values are held to.
using AnswerCheck = std::function<Status(const Flag& f, std::string& answer)>;
Status EnsureArgs(FlagSet& flags, const AnswerCheck& check = {});
// The same with answers read from `in` and prompts shown on `out`.
Status EnsureArgs(FlagSet& flags, int in, PromptOutput& out, const AnswerCheck& check = {});

}  // namespace orvella::cli
