/*
 * Finds the running program's own path through the /proc/self/exe link and derives the default log
 * file from it: the executable's folder plus its name with the last extension replaced by .log.
 * The path is read once and kept, and an empty path stands for a failed lookup, which
 * GetDefaultLogFile answers with the working directory.
 */
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>

#include "logging/log.h"

namespace orvella::logging {
namespace {

std::string determineExecutablePath() {
    std::array<char, 4096> buffer{};
    // readlink adds no terminating zero, so the string is built from the returned length; -1 and 0
    // both give the empty path.
    ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) return {};
    std::filesystem::path path(std::string(buffer.data(), static_cast<std::size_t>(length)));
    if (!path.is_absolute()) return {};
    return path.lexically_normal().string();
}

std::filesystem::path currentFolder() {
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::current_path(ec);
    return ec ? std::filesystem::path(".") : folder;
}

// Taken during start-up, before anything could change the working directory or the file.
[[maybe_unused]] const bool determinedAtStartUp = !ExecutablePath().empty();

}  // namespace

const std::string& ExecutablePath() {
    static const std::string path = determineExecutablePath();
    return path;
}

std::string BasenameWindowsSafe(std::string_view baseNameWithExtension) {
    // Without a dot rfind gives npos, and substr then keeps the whole name.
    std::size_t dot = baseNameWithExtension.rfind('.');
    return std::string(baseNameWithExtension.substr(0, dot));
}

std::string GetDefaultAppName() {
    const std::string& path = ExecutablePath();
    if (path.empty()) return {};
    return BasenameWindowsSafe(std::filesystem::path(path).filename().string());
}

std::string GetDefaultLogFile() {
    const std::string& path = ExecutablePath();
    std::filesystem::path folder =
        path.empty() ? currentFolder() : std::filesystem::path(path).parent_path();
    return (folder / (GetDefaultAppName() + ".log")).string();
}

}  // namespace orvella::logging
