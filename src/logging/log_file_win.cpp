/*
 * Gives the log writer its file access through the Win32 API: looking a path up, making a folder,
 * renaming, and appending through a handle that an AppendFile keeps as an integer. Permission
 * arguments are ignored here, and a lookup reports them as 0.
 */
#include "logging/log_file.h"

#include <windows.h>

#include <utility>

namespace orvella::logging {
namespace {

HANDLE asHandle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// Others may read the log while it is written, and the file may be renamed by a rotation in
// another process that has it open too.
constexpr DWORD kShared = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

PathFacts LookUpPath(const std::filesystem::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        DWORD error = ::GetLastError();
        bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return PathFacts{missing ? PathState::Missing : PathState::Unknown, 0, 0};
    }
    // The size comes in two 32-bit halves, and the high one is widened before the shift so that no
    // bits are lost: high 1 and low 5 give 4294967301.
    auto size = (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return PathFacts{PathState::Present, size, 0};
}

bool CreateFolder(const std::filesystem::path& folder, unsigned) {
    return ::CreateDirectoryW(folder.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS;
}

bool RenameFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Without flags the move fails if `to` exists, so a backup is not replaced.
    return ::MoveFileExW(from.c_str(), to.c_str(), 0) != 0;
}

AppendFile AppendFile::OpenExisting(const std::filesystem::path& path) {
    // With append access alone, without the right to write data elsewhere, each write lands at the
    // end of the file, also when another process has added to it.
    HANDLE file = ::CreateFileW(path.c_str(), FILE_APPEND_DATA, kShared, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    return AppendFile(reinterpret_cast<std::intptr_t>(file));
}

AppendFile AppendFile::Create(const std::filesystem::path& path, unsigned) {
    HANDLE file = ::CreateFileW(path.c_str(), FILE_APPEND_DATA, kShared, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    return AppendFile(reinterpret_cast<std::intptr_t>(file));
}

bool AppendFile::Append(std::string_view data, std::int64_t& written) {
    while (!data.empty()) {
        // WriteFile takes a 32-bit count, so large data goes in pieces of at most 1 GiB: 2.5 GiB
        // take three calls.
        DWORD chunk = data.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(data.size());
        DWORD done = 0;
        if (!::WriteFile(asHandle(handle_), data.data(), chunk, &done, nullptr) || done == 0) {
            return false;
        }
        written += done;
        data.remove_prefix(done);
    }
    return true;
}

void AppendFile::Close() {
    if (handle_ != kNone) ::CloseHandle(asHandle(handle_));
    handle_ = kNone;
}

}  // namespace orvella::logging
