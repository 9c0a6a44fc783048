#include "cli/prompt.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <optional>

#include "cli/fd_output.h"
#include "logging/log.h"

namespace orvella::cli {
namespace {

constexpr std::size_t kMaskedByteLimit = 512;
constexpr unsigned char kCtrlC = 3;
constexpr unsigned char kBackspace = 8;
constexpr unsigned char kDelete = 127;

// One byte from `in`; nothing at end of input or on a read error.
std::optional<unsigned char> readByte(int in) {
    unsigned char byte = 0;
    while (true) {
        ssize_t got = ::read(in, &byte, 1);
        if (got == 1) return byte;
        if (got < 0 && errno == EINTR) continue;
        return std::nullopt;
    }
}

bool isBlank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Ends the process as the interrupt key would have, with the default action of SIGINT.
[[noreturn]] void interruptProcess() {
    std::signal(SIGINT, SIG_DFL);
    std::raise(SIGINT);
    _exit(130);  // only reached if SIGINT is blocked
}

}  // namespace

void SetFlagAsNotMandatory(FlagSet& flagSet, std::string_view flagName) {
    flagSet.SetAnnotation(flagName, std::string(kNotMandatoryAnnotation), {"Yupp"});
}

void EnsureArgs(FlagSet& flags) {
    logging::Debugf("Ensuring args");
    for (Flag* f : flags.Sorted()) {
        const std::string& name = f->Name();
        if (name == "help" || name == "verbose") {
            logging::Debugf("skipping '%s'", name);
            continue;
        }
        if (!f->ValueText().empty()) continue;
        if (f->Annotations().contains(std::string(kNotMandatoryAnnotation))) {
            logging::Debugf("skipping '%s' - not mandatory", name);
            continue;
        }
        logging::Debugf("missing arg '%s', prompting", name);
        std::string answer = getArgFromUser(*f);
        (void)flags.Set(name, answer);  // a text option accepts every answer
    }
    logging::Debugf("Ensuring args complete");
}

std::string getArgFromUser(const Flag& f) {
    WriteAll(STDOUT_FILENO, "\nPlease enter '" + f.Name() + "' (" + f.Usage() + "):\n");
    bool masked = f.Name().find("password") != std::string::npos;
    return AskUser(f.DefValue(), masked);
}

std::string AskUser(const std::string& defaultValue, bool password) {
    if (password) return ReadMasked(STDIN_FILENO, STDOUT_FILENO);
    std::string answer = ReadWord(STDIN_FILENO);
    return answer.empty() ? defaultValue : answer;
}

std::string ReadWord(int in) {
    std::string word;
    std::optional<unsigned char> c = readByte(in);
    while (c && isBlank(*c)) c = readByte(in);
    while (c && *c != '\n' && !isBlank(*c)) {
        word += static_cast<char>(*c);
        c = readByte(in);
    }
    while (c && *c != '\n') c = readByte(in);  // the rest of the line is not part of the answer
    return word;
}

std::string ReadMasked(int in, int out) {
    std::optional<termios> saved;
    if (termios original{}; ::tcgetattr(in, &original) == 0) {
        termios raw = original;
        ::cfmakeraw(&raw);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        if (::tcsetattr(in, TCSANOW, &raw) != 0) return {};
        saved = original;
    }
    auto restore = [&] {
        if (!saved) return;
        ::tcsetattr(in, TCSANOW, &*saved);
        WriteAll(out, "\n");
    };

    std::string answer;
    std::size_t counted = 0;
    while (counted <= kMaskedByteLimit) {
        std::optional<unsigned char> c = readByte(in);
        if (!c || *c == '\r' || *c == '\n') break;
        if (*c == kCtrlC) {
            restore();
            interruptProcess();
        }
        if (*c == kBackspace || *c == kDelete) {
            if (!answer.empty()) {
                answer.pop_back();
                WriteAll(out, "\b \b");
            }
        } else if (*c != 0) {
            answer += static_cast<char>(*c);
            WriteAll(out, "*");
        }
        ++counted;
    }
    restore();
    return answer;
}

}  // namespace orvella::cli
