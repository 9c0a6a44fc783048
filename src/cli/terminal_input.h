// The system's side of reading answers: the bytes of standard input, a terminal's raw mode for
// masked answers, and the keys that end input or interrupt the process. Each system's version
// lies in its own source file; AnswerReader puts the answers together from these bytes.
//
// On Windows a console's characters are read as UTF-16 and handed out as UTF-8, one byte at a
// time, so that the answers are the same bytes as on any other system.
//
// Not thread-safe.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace orvella::cli {

class TerminalInput {
  public:
    explicit TerminalInput(int in);
    ~TerminalInput();
    TerminalInput(TerminalInput&&) noexcept;
    TerminalInput& operator=(TerminalInput&&) noexcept;

    // The next byte; nothing at end of input or after a read error after which nothing more can
    // be read. A read interrupted by a signal is resumed.
    std::optional<unsigned char> Next();

    enum class RawMode { NotTerminal, Failed, On };
    // Switches a terminal to reading key by key, without echo, with the interrupt key delivered
    // as a byte; the earlier mode is kept for EndRaw.
    RawMode StartRaw();
    // Puts back the mode StartRaw saved; nothing when it saved none.
    void EndRaw();

  private:
    struct Saved;  // the system's record of the terminal's earlier mode
    int in_;
    std::unique_ptr<Saved> saved_;
    std::string pending_;  // bytes of a character already read but not handed out
    // The console's next character starts a line; read on Windows only.
    [[maybe_unused]] bool atLineStart_ = true;
};

// True for the key that ends input when typed at the start of an answer in raw mode (Ctrl-D; on
// Windows Ctrl-Z too).
bool IsEndOfInputKey(unsigned char key);

// Ends the process as the interrupt key would have (on Linux by SIGINT; on Windows with the exit
// status of a console process ended by Ctrl-C).
[[noreturn]] void InterruptProcess();

}  // namespace orvella::cli
