// Where the log goes by default: beside the executable, named after it, and the user's state
// folder for when that folder cannot be written.
#include <filesystem>
#include <string>

#include "logging/log.h"
#include "platform/process.h"
#include "platform/user_folders.h"
#include "platform/utf8_paths.h"

namespace orvella::logging {
namespace {

// The state folder is shared by every name the program is installed under, so it carries the
// product's name rather than the executable's.
constexpr const char* stateFolderName = "orvella-solarwinds-setup";

std::string logFileName() {
    return GetDefaultAppName() + ".log";
}

}  // namespace

std::string BasenameWindowsSafe(std::string_view baseNameWithExtension) {
    std::size_t dot = baseNameWithExtension.rfind('.');
    return std::string(baseNameWithExtension.substr(0, dot));
}

std::string GetDefaultAppName() {
    const std::string& path = platform::ExecutablePath();
    if (path.empty()) return {};
    return BasenameWindowsSafe(platform::Utf8FromPath(platform::PathFromUtf8(path).filename()));
}

std::string GetDefaultLogFile() {
    const std::string& path = platform::ExecutablePath();
    std::filesystem::path folder =
        path.empty() ? platform::WorkingFolder() : platform::PathFromUtf8(path).parent_path();
    return platform::Utf8FromPath(folder / platform::PathFromUtf8(logFileName()));
}

std::string GetStateLogFile() {
    std::filesystem::path state = platform::UserStateFolder();
    if (state.empty()) return {};
    return platform::Utf8FromPath(state / stateFolderName / platform::PathFromUtf8(logFileName()));
}

}  // namespace orvella::logging
