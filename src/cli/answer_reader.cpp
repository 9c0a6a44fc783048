#include "cli/answer_reader.h"

#include <vector>

#include "platform/fd_output.h"

namespace orvella::cli {
namespace {

constexpr unsigned char kCtrlC = 3;
constexpr unsigned char kBackspace = 8;
constexpr unsigned char kDelete = 127;

bool isLineEnd(unsigned char c) {
    return c == '\n' || c == '\r';
}

bool isBlank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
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
        if (answer.EraseCharacter()) platform::WriteAll(echo, "\b \b");
    } else if (key != 0 && !IsEndOfInputKey(key) && answer.Add(key)) {
        platform::WriteAll(echo, "*");
    }
}

// Raw mode on a terminal for the life of the object; nothing for other inputs.
class RawMode {
  public:
    RawMode(TerminalInput& in, int echo) : in_(in), echo_(echo) {
        TerminalInput::RawMode mode = in.StartRaw();
        failed_ = mode == TerminalInput::RawMode::Failed;
        on_ = mode == TerminalInput::RawMode::On;
    }
    ~RawMode() { Restore(); }
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;

    bool Failed() const { return failed_; }

    void Restore() {
        if (!on_) return;
        in_.EndRaw();
        on_ = false;
        platform::WriteAll(echo_, "\n");
    }

  private:
    TerminalInput& in_;
    int echo_;
    bool failed_ = false;
    bool on_ = false;
};

}  // namespace

std::optional<unsigned char> AnswerReader::next() {
    while (true) {
        std::optional<unsigned char> c = in_.Next();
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
        if (IsEndOfInputKey(*c) && answer.Empty()) return std::nullopt;
        if (isLineEnd(*c)) {
            skipLineFeed_ = *c == '\r';
            return answer.Take();
        }
        if (*c == kCtrlC) {
            raw.Restore();
            InterruptProcess();
        }
        applyKey(answer, *c, echo);
    }
}

}  // namespace orvella::cli
