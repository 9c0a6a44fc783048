// Answers typed at prompts, read from one descriptor (standard input) one line at a time.
//
// A line ends at a line feed, at a carriage return, or at a carriage return followed by a line
// feed. The line feed of such a pair is skipped when the next answer is read rather than waited
// for now: a terminal in raw mode sends a lone carriage return for Enter, and waiting for a byte
// that may never come would hang the prompt. So the rest of a pair never answers the next prompt.
//
// A read interrupted by a signal (the hang-up signal that rotates the log, for one) is resumed:
// an interruption is never an answer. End of input, or a read error after which nothing more can
// be read, before any part of an answer counts as end of input and is reported as std::nullopt.
//
// Bytes are read one at a time, so nothing meant for a later prompt is held in a buffer while the
// terminal's mode changes between a plain and a masked answer. Not thread-safe.
#pragma once

#include <optional>
#include <string>

#include "cli/terminal_input.h"

namespace orvella::cli {

class AnswerReader {
  public:
    explicit AnswerReader(int in) : in_(in) {}

    // The first word of the next line: blanks before it are skipped, the rest of the line after it
    // is read and dropped. Empty when the line holds no word. A last line without a line end
    // still counts; end of input before any word is std::nullopt.
    std::optional<std::string> ReadWord();

    // The whole next line, whatever its length, with `echo` showing one "*" per character typed.
    // When the input is a terminal it is put in raw mode for the reading, its settings restored
    // afterwards and a line feed written to `echo`; if raw mode cannot be set, the answer is empty.
    // Keys: Backspace or Delete removes the last character (one UTF-8 sequence, shown by "\b \b"
    // erasing one "*"); NUL is ignored; Ctrl-D (byte 4) on an empty answer is end of input and is
    // ignored otherwise (on Windows Ctrl-Z too); Ctrl-C (byte 3) ends the process as the interrupt
    // key does (SIGINT) once the terminal is restored, so a half-typed password is never used. End
    // of input with nothing collected is std::nullopt.
    std::optional<std::string> ReadMasked(int echo);

  private:
    // The next byte of the input, after the line feed of a carriage-return pair; nothing at end of
    // input or on a read error.
    std::optional<unsigned char> next();

    TerminalInput in_;
    bool skipLineFeed_ = false;  // the last line ended with a carriage return
};

}  // namespace orvella::cli
