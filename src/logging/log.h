// The program's one logging routine, its level wrappers and the set-up of the log file.
//
// Thread-safety: LogFormat and the wrappers may be called from any thread at any time; lines are
// never interleaved. InitLogger is called at most once, on the main thread, before any task that
// logs is started.
#pragma once

#include <concepts>
#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

#include <fmt/printf.h>

namespace orvella::logging {

struct OrvellaLogParameters {
    std::string AppName;
    std::string AppVersion = "dev";
    bool Debug = false;    // debug level, to standard error instead of the file
    bool Verbose = false;  // debug level, to the file
    std::string LogFilePath;
    std::int64_t MaxLogFileSize = 500;  // megabytes of 1,048,576 bytes
    int MaxLogFileAgeInDays = 28;
    int MaxLogFileBackups = 3;
    // Where the log goes instead when the file at LogFilePath cannot be created or opened (its
    // folder is not writable for this user); empty: such lines are lost.
    std::string FallbackLogFilePath;
};

// A log message together with the position of the statement that logs it.
struct LogMessage {
    // clang-format off
    template <class S>
        requires std::convertible_to<const S&, std::string_view>
    LogMessage(const S& message, std::source_location position = std::source_location::current())
        : text(message), where(position) {}
    // clang-format on

    std::string_view text;
    std::source_location where;
};

// Composes "<level>: <message> filename='<base name>' line='<n>'" and hands it to the log sink, or
// prints it on standard output while logging is not set up. `message` is a printf-style format only
// when `hasArgs` is true, so a lone "%" survives a call without arguments. Never fails.
void LogFormat(std::string_view level, std::string_view message, fmt::printf_args args,
               bool hasArgs, std::source_location where = std::source_location::current());

inline void LogFormat(std::string_view level, LogMessage message) {
    LogFormat(level, message.text, fmt::printf_args{}, false, message.where);
}

template <class... Args>
void Debugf(LogMessage message, const Args&... args) {
    LogFormat("debug", message.text, fmt::make_printf_args(args...), sizeof...(Args) > 0,
              message.where);
}

template <class... Args>
void Infof(LogMessage message, const Args&... args) {
    LogFormat("info", message.text, fmt::make_printf_args(args...), sizeof...(Args) > 0,
              message.where);
}

template <class... Args>
void Errorf(LogMessage message, const Args&... args) {
    LogFormat("error", message.text, fmt::make_printf_args(args...), sizeof...(Args) > 0,
              message.where);
}

// True once InitLogger has run.
bool LogConfigured();

// Sets up the leveled writer and, unless Debug, the rotating log file beside which the hang-up
// signal rotates the file. Without Debug it blocks the hang-up signal in the calling thread, so it
// must run on the main thread before any other thread starts: threads inherit the blocked signal
// and only the watcher thread receives it.
void InitLogger(const OrvellaLogParameters& logParams);

// The path of the log file in use: the one the writer opened last. Empty while logging is not set
// up, when it goes to standard error, and before the first line has opened a file.
std::string LogFilePath();

// Fills LogFilePath from GetDefaultLogFile and FallbackLogFilePath from GetStateLogFile.
OrvellaLogParameters GetDefaultLogParams(bool verbose, bool debug);
std::string GetDefaultLogFile();
std::string GetDefaultAppName();
// The log file in the user's state folder, "<state folder>/orvella-solarwinds-setup/<stem>.log";
// empty when no state folder is known.
std::string GetStateLogFile();

// The name with everything from its last "." removed ("tool.bin" -> "tool", "tool" -> "tool").
std::string BasenameWindowsSafe(std::string_view baseNameWithExtension);

}  // namespace orvella::logging
