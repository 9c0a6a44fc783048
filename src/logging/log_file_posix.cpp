/*
 * Gives the log writer its file access through POSIX calls: looking a path up, making a folder,
 * renaming, and appending through a descriptor that an AppendFile holds. OpenExisting or Create
 * supplies the descriptor, Append writes through it and Close gives it back.
 */
#include "logging/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace orvella::logging {

PathFacts LookUpPath(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        // Only ENOENT means that the name is free; a refused lookup, for instance, gives Unknown.
        return PathFacts{errno == ENOENT ? PathState::Missing : PathState::Unknown, 0, 0};
    }
    return PathFacts{PathState::Present, static_cast<std::int64_t>(info.st_size),
                     static_cast<unsigned>(info.st_mode & 07777)};
}

bool CreateFolder(const std::filesystem::path& folder, unsigned permissions) {
    return ::mkdir(folder.c_str(), static_cast<mode_t>(permissions)) == 0 || errno == EEXIST;
}

bool RenameFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

AppendFile AppendFile::OpenExisting(const std::filesystem::path& path) {
    return AppendFile(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
}

AppendFile AppendFile::Create(const std::filesystem::path& path, unsigned permissions) {
    auto mode = static_cast<mode_t>(permissions);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, mode);
    if (fd < 0) return AppendFile();
    ::fchmod(fd, mode);  // the mode of open() is narrowed by the umask
    return AppendFile(fd);
}

bool AppendFile::Append(std::string_view data, std::int64_t& written) {
    auto fd = static_cast<int>(handle_);
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        // A signal that arrives before any byte is written only repeats the call.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // Counted per call, so after a failure `written` still includes what reached the file: 60
        // of 100 bytes and then an error add 60.
        written += n;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void AppendFile::Close() {
    if (handle_ != kNone) ::close(static_cast<int>(handle_));
    handle_ = kNone;
}

}  // namespace orvella::logging
