// What a person can do about a failed run, in plain words: one line for the failure's cause when
// the program knows it, and one naming the log file. Neither ever carries a secret. Both faces show
// them after the failure's fixed text, which stays as it is.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace orvella::cmd {

// "Hint: ..." for a failure whose cause is known; nothing for Cause::None.
std::optional<std::string> HintFor(const Error& error);

// "Details are in the log file <path>"; nothing when `logFile` is empty (the log goes to a
// stream, not a file).
std::optional<std::string> LogFileHint(std::string_view logFile);

}  // namespace orvella::cmd
