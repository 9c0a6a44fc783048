// The size-rotating log file: opened at the first line, moved to a time-stamped backup when the
// next line would pass the size limit (or on request), with old backups pruned in the background.
//
// Backups lie beside the file as "<stem>-YYYY-MM-DDTHH-MM-SS.mmm<ext>", the time in UTC.
//
// A writer may be given a fallback file: when the file cannot be created, opened or rotated where
// it is meant to be (a folder this user may not write to), the writer moves to the fallback for
// the rest of its life, creating the fallback's missing folders private to the user (rwx------).
//
// Thread-safety: Write and Rotate may be called from any thread; each holds the writer's lock, so a
// rotation waits for a write in progress and the other way round. Pruning runs on one background
// thread, started at the first request; requests made while one is pending are merged into it.
// Nothing that fails is reported: the line is lost and the next call tries again.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "logging/log_file.h"

namespace orvella::logging {

struct RotatingFileLimits {
    std::int64_t maxSizeBytes = 500LL * 1024 * 1024;
    int maxAgeInDays = 28;  // 0: backups are kept whatever their age
    int maxBackups = 3;     // 0: backups are kept whatever their number
};

class RotatingFileWriter {
  public:
    RotatingFileWriter(std::filesystem::path path, RotatingFileLimits limits,
                       std::filesystem::path fallback = {});
    // Finishes a pending pruning run before it returns.
    ~RotatingFileWriter();

    RotatingFileWriter(const RotatingFileWriter&) = delete;
    RotatingFileWriter& operator=(const RotatingFileWriter&) = delete;

    // Appends `line`; false if it was refused (longer than the limit) or could not be written.
    bool Write(std::string_view line);

    // Closes the file, moves an existing log file to its backup name and starts a new empty one.
    bool Rotate();

    // The path of the file opened last; empty before the first one has been opened.
    std::filesystem::path OpenedPath() const;

  private:
    bool openOrFallBack(std::size_t lineLength);
    bool rotateOrFallBack(std::size_t lineLength);
    bool moveToFallback();
    bool openExistingOrNew(std::size_t lineLength);
    bool rotateLocked();
    void adopt(AppendFile file, std::int64_t size);
    void closeFile();
    void requestPruning();
    void pruneLoop();
    void prune(const std::filesystem::path& logFile) const;

    const RotatingFileLimits limits_;
    const std::filesystem::path fallback_;

    mutable std::mutex mutex_;  // guards the members up to size_
    std::filesystem::path path_;
    unsigned folderMode_;  // of the folders a rotation creates
    std::filesystem::path openedPath_;
    AppendFile file_;
    std::int64_t size_ = 0;

    std::mutex pruneMutex_;
    std::condition_variable pruneWake_;
    std::filesystem::path prunePath_;  // the log file whose backups the pending run prunes
    bool prunePending_ = false;
    bool stopping_ = false;
    std::thread pruner_;
};

// The backup name of `logFile` for the UTC time `when`.
std::filesystem::path BackupPath(const std::filesystem::path& logFile,
                                 std::chrono::system_clock::time_point when);

// The UTC time in a backup's name, if `fileName` is a backup name of `logFile`.
std::optional<std::chrono::system_clock::time_point> BackupTime(
    const std::filesystem::path& logFile, std::string_view fileName);

}  // namespace orvella::logging
