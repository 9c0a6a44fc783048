/*
 * Answers from /proc, isatty, fstat and ioctl what the executable's path is and what a descriptor
 * leads to; a call that fails gives an empty path, false or 0.
 */
#include "platform/process.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

namespace orvella::platform {

std::string SystemExecutablePath() {
    std::array<char, 4096> buffer{};
    // The result has no terminating zero: only the returned length says where the path ends.
    ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) return {};
    std::filesystem::path path(std::string(buffer.data(), static_cast<std::size_t>(length)));
    if (!path.is_absolute()) return {};
    return path.lexically_normal().string();
}

bool IsTerminal(int fd) {
    return ::isatty(fd) == 1;
}

bool SameDestination(int fd, int other) {
    struct stat first {};
    struct stat second {};
    if (::fstat(fd, &first) != 0 || ::fstat(other, &second) != 0) return false;
    if (::isatty(fd) && ::isatty(other)) return first.st_rdev == second.st_rdev;
    // An inode number is unique only within its device, so both must match.
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

int TerminalColumns(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

}  // namespace orvella::platform
