#include "logging/log.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace orvella::logging {
namespace {

std::atomic<bool> configured{false};

std::string_view baseName(std::string_view path) {
    auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool LogConfigured() { return configured.load(std::memory_order_acquire); }

void LogFormat(std::string_view level, std::string_view message, fmt::printf_args args,
               bool hasArgs, std::source_location where) {
    if (!message.empty() && message.back() == '\n') message.remove_suffix(1);
    std::string text;
    try {
        text = hasArgs ? fmt::vsprintf(message, args) : std::string(message);
    } catch (const std::exception&) {
        text = std::string(message);
    }
    std::string file = where.file_name() ? std::string(baseName(where.file_name())) : "???";
    std::string line = fmt::format("{}: {} filename='{}' line='{}'", level, text, file,
                                   static_cast<unsigned>(where.line()));
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace orvella::logging

// Interim set-up until the log file writer lands: lines keep going to standard output.
namespace orvella::logging {

void InitLogger(const OrvellaLogParameters&) {}

OrvellaLogParameters GetDefaultLogParams(bool verbose, bool debug) {
    OrvellaLogParameters params;
    params.Verbose = verbose;
    params.Debug = debug;
    return params;
}

}  // namespace orvella::logging
