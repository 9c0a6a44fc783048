// Asking on the terminal for mandatory options that were not given.
//
// Works on any option set, guided by two conventions: the options named "help" and "verbose" are
// never asked for, nor is an option that carries the annotation "NotMandatory". Prompts and
// echoes go to standard output unbuffered; answers are read from standard input byte by byte, so
// nothing is held back in a buffer between a plain and a masked answer.
#pragma once

#include <string>
#include <string_view>

#include "cli/flag.h"

namespace orvella::cli {

inline constexpr std::string_view kNotMandatoryAnnotation = "NotMandatory";

// Marks `flagName` of `flagSet` as never to be asked for (annotation "NotMandatory": {"Yupp"}).
// Does nothing when there is no such option.
void SetFlagAsNotMandatory(FlagSet& flagSet, std::string_view flagName);

// Visits every option of `flags` in byte order of their names and asks for each one whose
// current value is empty and that is neither "help", "verbose" nor marked not mandatory. Each
// answer, even an empty one, is set into its option as if it had been typed on the command line.
void EnsureArgs(FlagSet& flags);

// Prints "\nPlease enter '<name>' (<help text>):\n" and returns the answer; options whose name
// contains "password" are read masked.
std::string getArgFromUser(const Flag& f);

// Reads one answer from standard input: masked when `password` is true (see ReadMasked), else
// one word (see ReadWord) with `defaultValue` standing in for an empty one.
std::string AskUser(const std::string& defaultValue, bool password);

// The first word of one line read from `in`: blanks before it are skipped, the rest of the line
// after it is read and dropped. Empty when the line holds no word or input ends.
std::string ReadWord(int in);

// Reads bytes from `in` until a line end, Ctrl-C (byte 3), end of input or 513 other bytes,
// writing "*" to `out` per collected byte and "\b \b" per backspace or delete that drops one; NUL
// bytes are ignored. When `in` is a terminal it is put in raw mode for the reading and its
// settings are restored afterwards, followed by a line feed on `out`; if raw mode cannot be set,
// the answer is empty. Ctrl-C ends the process by SIGINT once the terminal is restored, so a
// half-typed password is never used.
std::string ReadMasked(int in, int out);

}  // namespace orvella::cli
