/*
 * Asks the system about the running process through /proc, isatty, fstat and ioctl. The
 * executable's path is read once into a function-local static, which a constant at namespace scope
 * touches during static initialisation; later callers get a reference to that same string. A
 * failed query gives a plain fallback: an empty path, ".", false or 0 columns.
 */
#include "platform/process.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

namespace orvella::platform {
namespace {

std::string determineExecutablePath() {
    std::array<char, 4096> buffer{};
    // readlink writes no terminating zero, so the length it returns is what bounds the string
    // built below.
    ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) return {};
    std::filesystem::path path(std::string(buffer.data(), static_cast<std::size_t>(length)));
    if (!path.is_absolute()) return {};
    return path.lexically_normal().string();
}

// Taken during start-up, before anything could change the working directory or the file.
[[maybe_unused]] const bool determinedAtStartUp = !ExecutablePath().empty();

}  // namespace

const std::string& ExecutablePath() {
    static const std::string path = determineExecutablePath();
    return path;
}

std::filesystem::path WorkingFolder() {
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::current_path(ec);
    return ec ? std::filesystem::path(".") : folder;
}

bool IsTerminal(int fd) {
    return ::isatty(fd) == 1;
}

bool SameDestination(int fd, int other) {
    struct stat first {};
    struct stat second {};
    if (::fstat(fd, &first) != 0 || ::fstat(other, &second) != 0) return false;
    // Terminals compare by the device they stand for, files and pipes by where their inode lies.
    if (::isatty(fd) && ::isatty(other)) return first.st_rdev == second.st_rdev;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

int TerminalColumns(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

}  // namespace orvella::platform
