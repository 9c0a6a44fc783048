#include "cli/answer_reader.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <vector>

#include "cli/fd_output.h"

namespace orvella::cli {
namespace {

constexpr unsigned char kCtrlC = 3;
constexpr unsigned char kCtrlD = 4;
constexpr unsigned char kBackspace = 8;
constexpr unsigned char kDelete = 127;

// One byte from `in`, resuming after signals; a descriptor left non-blocking by another program
// sharing the terminal is waited on rather than taken as the end.
std::optional<unsigned char> readByte(int in) {
    unsigned char byte = 0;
    while (true) {
        ssize_t got = ::read(in, &byte, 1);
        if (got == 1) return byte;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd ready{in, POLLIN, 0};
            if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
        }
        return std::nullopt;
    }
}

bool isLineEnd(unsigned char c) {
    return c == '\n' || c == '\r';
}

bool isBlank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// Ends the process as the interrupt key would have, with the default action of SIGINT.
[[noreturn]] void interruptProcess() {
    std::signal(SIGINT, SIG_DFL);
    std::raise(SIGINT);
    _exit(130);  // only reached if SIGINT is blocked
}

// The number of bytes of the UTF-8 sequence that `lead` starts; 1 for a byte that starts none.
std::size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 1;
}

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The answer of a masked reading, edited by character: a UTF-8 sequence is one character, and so
// is any byte that belongs to none, so that every character shows as exactly one "*".
class MaskedText {
  public:
    // Appends `byte`; true when it starts a new character.
    bool Add(unsigned char byte) {
        text_ += static_cast<char>(byte);
        if (missing_ > 0 && isContinuation(byte)) {
            ++sizes_.back();
            --missing_;
            return false;
        }
        sizes_.push_back(1);
        missing_ = sequenceLength(byte) - 1;
        return true;
    }

    // Removes the last character; false when there is none.
    bool EraseCharacter() {
        if (sizes_.empty()) return false;
        text_.resize(text_.size() - sizes_.back());
        sizes_.pop_back();
        missing_ = 0;  // the character before is closed: bytes typed next start a new one
        return true;
    }

    bool Empty() const { return text_.empty(); }
    std::string Take() { return std::move(text_); }

  private:
    std::string text_;
    std::vector<std::size_t> sizes_;  // bytes of each character
    std::size_t missing_ = 0;         // continuation bytes the last character still expects
};

// Applies a typed key that neither ends the reading nor interrupts it.
void applyKey(MaskedText& answer, unsigned char key, int echo) {
    if (key == kBackspace || key == kDelete) {
        if (answer.EraseCharacter()) WriteAll(echo, "\b \b");
    } else if (key != 0 && key != kCtrlD && answer.Add(key)) {
        WriteAll(echo, "*");
    }
}

// Raw mode on a terminal for the life of the object; nothing for other descriptors.
class RawMode {
  public:
    RawMode(int in, int echo) : in_(in), echo_(echo) {
        termios original{};
        if (::tcgetattr(in, &original) != 0) return;  // not a terminal: nothing to switch
        termios raw = original;
        ::cfmakeraw(&raw);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        if (::tcsetattr(in, TCSANOW, &raw) != 0) {
            failed_ = true;
            return;
        }
        saved_ = original;
    }
    ~RawMode() { Restore(); }
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;

    bool Failed() const { return failed_; }

    void Restore() {
        if (!saved_) return;
        ::tcsetattr(in_, TCSANOW, &*saved_);
        saved_.reset();
        WriteAll(echo_, "\n");
    }

  private:
    int in_;
    int echo_;
    bool failed_ = false;
    std::optional<termios> saved_;
};

}  // namespace

std::optional<unsigned char> AnswerReader::next() {
    while (true) {
        std::optional<unsigned char> c = readByte(in_);
        bool skip = skipLineFeed_ && c == '\n';
        skipLineFeed_ = false;
        if (!skip) return c;
    }
}

std::optional<std::string> AnswerReader::ReadWord() {
    std::optional<unsigned char> c = next();
    while (c && isBlank(*c)) c = next();
    if (!c) return std::nullopt;
    std::string word;
    while (c && !isLineEnd(*c) && !isBlank(*c)) {
        word += static_cast<char>(*c);
        c = next();
    }
    while (c && !isLineEnd(*c)) c = next();  // the rest of the line is not part of the answer
    skipLineFeed_ = c == '\r';
    return word;
}

std::optional<std::string> AnswerReader::ReadMasked(int echo) {
    RawMode raw(in_, echo);
    if (raw.Failed()) return std::string();
    MaskedText answer;
    while (true) {
        std::optional<unsigned char> c = next();
        if (!c) return answer.Empty() ? std::nullopt : std::optional(answer.Take());
        if (*c == kCtrlD && answer.Empty()) return std::nullopt;
        if (isLineEnd(*c)) {
            skipLineFeed_ = *c == '\r';
            return answer.Take();
        }
        if (*c == kCtrlC) {
            raw.Restore();
            interruptProcess();
        }
        applyKey(answer, *c, echo);
    }
}

}  // namespace orvella::cli
