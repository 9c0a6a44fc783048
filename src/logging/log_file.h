// What the rotating log file asks of the file system: facts about a path, folders, renaming, and
// a file opened for appending. Each system's version lies in its own source file.
//
// Permissions are POSIX mode bits; on Windows files and folders take the access rules of the
// folder they are made in, and the bits are ignored.
//
// Thread-safety: the functions may be called from any thread; an AppendFile is used by one
// thread at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <utility>

namespace orvella::logging {

enum class PathState { Present, Missing, Unknown };

struct PathFacts {
    PathState state = PathState::Unknown;
    std::int64_t size = 0;
    unsigned permissions = 0;
};

// The size and permissions of what lies at `path`; Missing when nothing does, Unknown when it
// cannot be told.
PathFacts LookUpPath(const std::filesystem::path& path);

// Creates the folder `folder` (its parent must exist); true when it exists afterwards.
bool CreateFolder(const std::filesystem::path& folder, unsigned permissions);

// Renames `from` to `to`, which must not exist.
bool RenameFile(const std::filesystem::path& from, const std::filesystem::path& to);

class AppendFile {
  public:
    AppendFile() = default;
    ~AppendFile() { Close(); }
    AppendFile(AppendFile&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}
    AppendFile& operator=(AppendFile&& other) noexcept {
        if (this != &other) {
            Close();
            handle_ = std::exchange(other.handle_, kNone);
        }
        return *this;
    }

    // An existing file, opened to append to; not open when it cannot be.
    static AppendFile OpenExisting(const std::filesystem::path& path);
    // A new empty file with `permissions` (any file there is emptied); not open when it cannot be.
    static AppendFile Create(const std::filesystem::path& path, unsigned permissions);

    bool IsOpen() const { return handle_ != kNone; }
    // Appends all of `data`, adding the bytes written to `written`; false when a write failed.
    bool Append(std::string_view data, std::int64_t& written);
    void Close();

  private:
    static constexpr std::intptr_t kNone = -1;
    explicit AppendFile(std::intptr_t handle) : handle_(handle) {}

    std::intptr_t handle_ = kNone;  // a descriptor, or a Windows file handle
};

}  // namespace orvella::logging
