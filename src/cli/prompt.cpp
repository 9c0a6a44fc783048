#include "cli/prompt.h"

#include <optional>
#include <string>

#include "cli/answer_reader.h"
#include "logging/log.h"
#include "platform/descriptors.h"
#include "platform/process.h"

namespace orvella::cli {
namespace {

constexpr std::string_view kBlanks = " \t\n\r\v\f";

std::string trimmed(std::string_view text) {
    std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(kBlanks) - first + 1));
}

bool isBlank(std::string_view text) {
    return text.find_first_not_of(kBlanks) == std::string_view::npos;
}

bool carries(const Flag& f, std::string_view annotation) {
    return f.Annotations().contains(std::string(annotation));
}

std::string emptyValueMessage(const Flag& f) {
    return "'" + f.Name() + "' must not be empty";
}

// One EnsureArgs run: where the answers come from and where the questions are shown.
struct Prompter {
    AnswerReader reader;
    PromptOutput& out;
    bool terminal;  // the answers are typed by a person, who can be asked again
    const AnswerCheck& check;
};

// Why `answer` cannot be taken for `f`; nothing when it can (cleaned in place by the check).
std::optional<std::string> refusal(Prompter& prompter, const Flag& f, std::string& answer) {
    if (carries(f, kTrimmedAnnotation)) answer = trimmed(answer);
    if (isBlank(answer)) {
        if (carries(f, kNotEmptyAnnotation)) return emptyValueMessage(f);
        return std::nullopt;
    }
    if (!prompter.check) return std::nullopt;
    Status checked = prompter.check(f, answer);
    if (checked) return std::nullopt;
    return checked.error().text;
}

// One answer for `f`: masked when its name contains "password", else one word with the default
// value standing in for an empty one. Nothing at end of input.
std::optional<std::string> AskUser(Prompter& prompter, const Flag& f) {
    if (f.Name().find("password") != std::string::npos)
        return prompter.reader.ReadMasked(prompter.out.Fd());
    std::optional<std::string> word = prompter.reader.ReadWord();
    if (word && word->empty()) return f.DefValue();
    return word;
}

// Prompts for `f` until the answer is acceptable.
Result<std::string> getArgFromUser(Prompter& prompter, const Flag& f) {
    while (true) {
        prompter.out.Write("\nPlease enter '" + f.Name() + "' (" + f.Usage() + "):\n");
        std::optional<std::string> answer = AskUser(prompter, f);
        if (!answer) return Fail("no answer for '" + f.Name() + "': input ended");
        std::optional<std::string> refused = refusal(prompter, f, *answer);
        if (!refused) return *answer;
        if (!prompter.terminal) return Fail(*refused);
        prompter.out.Write(*refused + "\n");
    }
}

// True when `f` is to be asked for, logging why not otherwise.
bool isMissing(const Flag& f) {
    const std::string& name = f.Name();
    if (name == "help" || name == "verbose") {
        logging::Debugf("skipping '%s'", name);
        return false;
    }
    if (!f.ValueText().empty()) return false;
    if (carries(f, kNotMandatoryAnnotation)) {
        logging::Debugf("skipping '%s' - not mandatory", name);
        return false;
    }
    return true;
}

}  // namespace

void SetFlagAsNotMandatory(FlagSet& flagSet, std::string_view flagName) {
    flagSet.SetAnnotation(flagName, std::string(kNotMandatoryAnnotation), {"Yupp"});
}

void SetFlagAsNotEmpty(FlagSet& flagSet, std::string_view flagName) {
    flagSet.SetAnnotation(flagName, std::string(kNotEmptyAnnotation), {"true"});
}

void SetFlagAsTrimmed(FlagSet& flagSet, std::string_view flagName) {
    flagSet.SetAnnotation(flagName, std::string(kTrimmedAnnotation), {"true"});
}

Status CheckGivenValues(FlagSet& flags) {
    for (Flag* f : flags.Sorted()) {
        if (!f->Changed()) continue;
        if (carries(*f, kTrimmedAnnotation)) (void)f->Set(trimmed(f->ValueText()));
        if (carries(*f, kNotEmptyAnnotation) && isBlank(f->ValueText()))
            return Fail(emptyValueMessage(*f));
    }
    return {};
}

Status EnsureArgs(FlagSet& flags, const AnswerCheck& check) {
    PromptOutput out;
    return EnsureArgs(flags, platform::kStandardInput, out, check);
}

Status EnsureArgs(FlagSet& flags, int in, PromptOutput& out, const AnswerCheck& check) {
    logging::Debugf("Ensuring args");
    Prompter prompter{AnswerReader(in), out, platform::IsTerminal(in), check};
    for (Flag* f : flags.Sorted()) {
        if (!isMissing(*f)) continue;
        logging::Debugf("missing arg '%s', prompting", f->Name());
        Result<std::string> answer = getArgFromUser(prompter, *f);
        if (!answer) return std::unexpected(answer.error());
        (void)f->Set(*answer);  // a text option accepts every answer
    }
    logging::Debugf("Ensuring args complete");
    return {};
}

}  // namespace orvella::cli
