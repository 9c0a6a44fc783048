// What a person can do about a failed run, in plain words: a line for the failure's cause when the
// program knows it, one describing a certificate the server presented that is not trusted, and
// one naming the log file. None ever carries a secret. Both faces show them after the failure's
// fixed text, which stays as it is; each face has the hint worded for its own controls (options
// and environment variables on the command line, fields and buttons in the window).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace orvella::settings {

enum class Face { CommandLine, Window };

// "Hint: ..." for a failure whose cause is known; nothing for Cause::None.
std::optional<std::string> HintFor(const Error& error, Face face);

// "Server certificate: SHA-256 <fingerprint>, subject <subject>" for an untrusted certificate the
// server presented; nothing otherwise.
std::optional<std::string> CertificateLine(const Error& error);

// "Details are in the log file <path>"; nothing when `logFile` is empty (the log goes to a
// stream, not a file).
std::optional<std::string> LogFileHint(std::string_view logFile);

}  // namespace orvella::settings
