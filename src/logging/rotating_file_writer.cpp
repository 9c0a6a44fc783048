/*
 * Appends lines to one log file and keeps it within a size limit by renaming it and starting a new
 * one. Write opens the file on demand, rotates it if the line would not fit, then appends; opening
 * and rotating each turn to the fallback path when they fail. Both also ask a background thread to
 * prune, which finds backups by parsing their names, so BackupPath and BackupTime must keep to the
 * same format. mutex_ covers the file and its path, pruneMutex_ the requests to the thread.
 */
#include "logging/rotating_file_writer.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "logging/hangup_signal.h"
#include "logging/log_file.h"

namespace orvella::logging {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

constexpr unsigned newFileMode = 0644;    // rw-r--r--
constexpr unsigned newFolderMode = 0744;  // rwxr--r--
// The fallback lies in the user's own folders, where the scheme for them asks for rwx------.
constexpr unsigned fallbackFolderMode = 0700;
constexpr std::size_t timeStampLength = std::string_view("2006-01-02T15-04-05.000").size();

// The name split at its last ".": ("tool", ".log"); a name without "." has no extension.
std::pair<std::string, std::string> splitExtension(const fs::path& logFile) {
    std::string name = logFile.filename().string();
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return {name, ""};
    return {name.substr(0, dot), name.substr(dot)};
}

fs::path folderOf(const fs::path& logFile) {
    fs::path folder = logFile.parent_path();
    // A bare "tool.log" has an empty parent, which could not be listed when pruning; "." names the
    // same folder.
    return folder.empty() ? fs::path(".") : folder;
}

std::string formatTimeStamp(Clock::time_point when) {
    using namespace std::chrono;
    // Rounding down keeps the time of day from being negative, even before 1970. For example,
    // 90061001 ms split into 1 day and 01:01:01.001, giving "1970-01-02T01-01-01.001".
    auto sinceEpoch = floor<milliseconds>(when).time_since_epoch();
    auto days = floor<std::chrono::days>(sinceEpoch);
    year_month_day date{sys_days(days)};
    hh_mm_ss<milliseconds> time(sinceEpoch - days);
    return fmt::format("{:04}-{:02}-{:02}T{:02}-{:02}-{:02}.{:03}", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                       time.hours().count(), time.minutes().count(), time.seconds().count(),
                       time.subseconds().count());
}

// Reads `count` decimal digits at `pos`; -1 if any is missing.
int readNumber(std::string_view text, std::size_t pos, std::size_t count) {
    int value = 0;
    // `text` must reach to `pos + count`; parseTimeStamp makes sure of it by testing the length
    // first.
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

std::optional<Clock::time_point> parseTimeStamp(std::string_view stamp) {
    if (stamp.size() != timeStampLength) return std::nullopt;
    for (auto [pos, separator] : {std::pair<std::size_t, char>{4, '-'},
                                  {7, '-'},
                                  {10, 'T'},
                                  {13, '-'},
                                  {16, '-'},
                                  {19, '.'}}) {
        if (stamp[pos] != separator) return std::nullopt;
    }
    int fields[] = {readNumber(stamp, 0, 4),  readNumber(stamp, 5, 2),  readNumber(stamp, 8, 2),
                    readNumber(stamp, 11, 2), readNumber(stamp, 14, 2), readNumber(stamp, 17, 2),
                    readNumber(stamp, 20, 3)};
    if (std::ranges::any_of(fields, [](int f) { return f < 0; })) return std::nullopt;
    using namespace std::chrono;
    // Out-of-range fields carry over into the next larger unit, as the C library's calendar does.
    year_month_day month = year(fields[0]) / January / 1;
    // Month 13 of 2024 is January 2024 plus 12 months, so January 2025. In the same way 2023-02-31
    // becomes February 1 plus 30 days, which is March 3.
    month += months(fields[1] - 1);
    sys_days date = sys_days(month) + std::chrono::days(fields[2] - 1);
    return time_point_cast<Clock::duration>(date + hours(fields[3]) + minutes(fields[4]) +
                                            seconds(fields[5]) + milliseconds(fields[6]));
}

// Creates the missing folders of `folder`, outermost first.
bool createFolders(const fs::path& folder, unsigned mode) {
    std::error_code ec;
    // The empty path ends the recursion for a relative folder: "a/b" leads to "a" and then to "".
    if (folder.empty() || fs::is_directory(folder, ec)) return true;
    // The root of a drive or a share is no folder to create.
    if (folder == folder.root_path()) return false;
    if (!createFolders(folder.parent_path(), mode)) return false;
    return CreateFolder(folder, mode);
}

}  // namespace

fs::path BackupPath(const fs::path& logFile, Clock::time_point when) {
    auto [stem, extension] = splitExtension(logFile);
    return folderOf(logFile) / (stem + "-" + formatTimeStamp(when) + extension);
}

std::optional<Clock::time_point> BackupTime(const fs::path& logFile, std::string_view fileName) {
    auto [stem, extension] = splitExtension(logFile);
    // A compressed backup counts like a plain one, with the same time.
    if (fileName.ends_with(".gz")) fileName.remove_suffix(3);
    std::string prefix = stem + "-";
    if (!fileName.starts_with(prefix) || !fileName.ends_with(extension)) return std::nullopt;
    // Prefix and extension must not share characters, or remove_suffix below would take more than
    // is left.
    if (fileName.size() < prefix.size() + extension.size()) return std::nullopt;
    fileName.remove_prefix(prefix.size());
    fileName.remove_suffix(extension.size());
    return parseTimeStamp(fileName);
}

RotatingFileWriter::RotatingFileWriter(fs::path path, RotatingFileLimits limits, fs::path fallback)
    : limits_(limits),
      fallback_(std::move(fallback)),
      path_(std::move(path)),
      folderMode_(newFolderMode) {}

RotatingFileWriter::~RotatingFileWriter() {
    {
        // Set under the lock so that the thread cannot miss it between testing its condition and
        // going to sleep.
        std::lock_guard lock(pruneMutex_);
        stopping_ = true;
    }
    pruneWake_.notify_all();
    // No thread exists if pruning was never requested or could not be started. The join comes
    // before the members that the thread uses are destroyed.
    if (pruner_.joinable()) pruner_.join();
    closeFile();
}

bool RotatingFileWriter::Write(std::string_view line) {
    std::lock_guard lock(mutex_);
    auto length = static_cast<std::int64_t>(line.size());
    // Such a line would not fit even into an empty file, so it is refused before anything is
    // opened or rotated.
    if (length > limits_.maxSizeBytes) return false;
    if (!file_.IsOpen() && !openOrFallBack(line.size())) return false;
    // With a limit of 100 and 90 bytes in the file, a line of 10 still fits and one of 11 rotates
    // first.
    if (size_ + length > limits_.maxSizeBytes && !rotateOrFallBack(line.size())) return false;
    // Append advances size_ itself.
    if (!file_.Append(line, size_)) {
        // Start over with a freshly opened file at the next line.
        closeFile();
        return false;
    }
    return true;
}

bool RotatingFileWriter::Rotate() {
    std::lock_guard lock(mutex_);
    // In the fallback folder, too, an existing file is moved to a backup, since a caller of Rotate
    // expects an empty file; rotateOrFallBack appends to it instead.
    return rotateLocked() || (moveToFallback() && rotateLocked());
}

fs::path RotatingFileWriter::OpenedPath() const {
    std::lock_guard lock(mutex_);
    return openedPath_;
}

bool RotatingFileWriter::openOrFallBack(std::size_t lineLength) {
    return openExistingOrNew(lineLength) || (moveToFallback() && openExistingOrNew(lineLength));
}

// A file that has reached the limit where it cannot be renamed makes way for the fallback file,
// which is appended to like any existing log file.
bool RotatingFileWriter::rotateOrFallBack(std::size_t lineLength) {
    return rotateLocked() || (moveToFallback() && openExistingOrNew(lineLength));
}

bool RotatingFileWriter::moveToFallback() {
    // Being on the fallback already ends the attempts, so a failure there is not tried a second
    // time in the same call.
    if (fallback_.empty() || path_ == fallback_) return false;
    closeFile();
    path_ = fallback_;
    folderMode_ = fallbackFolderMode;
    return createFolders(path_.parent_path(), folderMode_);
}

bool RotatingFileWriter::openExistingOrNew(std::size_t lineLength) {
    // Asked for before the file is looked at, so backups left by earlier runs are pruned even if
    // no rotation follows.
    requestPruning();
    PathFacts facts = LookUpPath(path_);
    if (facts.state != PathState::Present) {
        // In the Unknown state nothing is touched, as a file may be there; the false lets the
        // caller try the fallback.
        return facts.state == PathState::Missing && rotateLocked();
    }
    // Equality rotates here, unlike in Write: with a limit of 100, a file of 90 bytes found on
    // disk makes way for a line of 10.
    if (facts.size + static_cast<std::int64_t>(lineLength) >= limits_.maxSizeBytes) {
        return rotateLocked();
    }
    AppendFile file = AppendFile::OpenExisting(path_);
    // A file that refuses appending can still be moved aside if its folder permits the rename.
    if (!file.IsOpen()) return rotateLocked();
    adopt(std::move(file), facts.size);
    return true;
}

bool RotatingFileWriter::rotateLocked() {
    // Closed before the rename, so that later lines cannot go on into the backup. If a step below
    // fails, the file stays closed and the next Write opens it again.
    closeFile();
    if (!createFolders(path_.parent_path(), folderMode_)) return false;
    unsigned mode = newFileMode;
    PathFacts facts = LookUpPath(path_);
    if (facts.state == PathState::Present) {
        // The new file takes over the permissions of the one it replaces.
        mode = facts.permissions;
        fs::path backup = BackupPath(path_, Clock::now());
        // Two rotations within one millisecond must not overwrite a backup.
        for (int attempt = 0; attempt < 10 && LookUpPath(backup).state != PathState::Missing;
             ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            backup = BackupPath(path_, Clock::now());
        }
        if (!RenameFile(path_, backup)) return false;
    } else if (facts.state != PathState::Missing) {
        return false;
    }
    AppendFile file = AppendFile::Create(path_, mode);
    if (!file.IsOpen()) return false;
    adopt(std::move(file), 0);
    requestPruning();
    return true;
}

void RotatingFileWriter::adopt(AppendFile file, std::int64_t size) {
    file_ = std::move(file);
    size_ = size;
    // Set only once a file is open, so OpenedPath does not name a path that was merely tried.
    openedPath_ = path_;
}

void RotatingFileWriter::closeFile() {
    file_.Close();
}

void RotatingFileWriter::requestPruning() {
    // Called with mutex_ held. The pruning thread must therefore not take mutex_ while it holds
    // this lock, or the two could wait for each other.
    std::lock_guard lock(pruneMutex_);
    prunePending_ = true;
    // A copy for the thread, which may not read path_ without mutex_.
    prunePath_ = path_;
    if (!pruner_.joinable()) {
        try {
            pruner_ = StartThreadWithHangUpBlocked([this] { pruneLoop(); });
        } catch (const std::exception&) {
            return;  // no thread: the next request tries again
        }
    }
    pruneWake_.notify_one();
}

void RotatingFileWriter::pruneLoop() {
    std::unique_lock lock(pruneMutex_);
    for (;;) {
        pruneWake_.wait(lock, [this] { return prunePending_ || stopping_; });
        if (prunePending_) {
            // Cleared before the run, so a request that arrives during it sets the flag again and
            // leads to another run.
            prunePending_ = false;
            fs::path logFile = prunePath_;
            // Listing and deleting can be slow; with the lock released, a Write that requests
            // pruning need not wait for them.
            lock.unlock();
            prune(logFile);
            lock.lock();
        } else if (stopping_) {
            return;
        }
    }
}

void RotatingFileWriter::prune(const fs::path& logFile) const {
    struct Backup {
        fs::path path;
        Clock::time_point time;
    };
    std::vector<Backup> backups;
    std::error_code ec;
    // The error_code forms end the listing on a file-system error instead of throwing, as an
    // exception leaving the thread would end the process.
    for (fs::directory_iterator it(folderOf(logFile), ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code typeError;
        if (it->is_directory(typeError)) continue;
        auto time = BackupTime(logFile, it->path().filename().string());
        if (time) backups.push_back({it->path(), *time});
    }
    // Newest first, so that the index tells how many newer backups there are.
    std::ranges::sort(backups, [](const Backup& a, const Backup& b) { return a.time > b.time; });
    auto oldestAllowed = Clock::now() - std::chrono::hours(24) * limits_.maxAgeInDays;
    for (std::size_t i = 0; i < backups.size(); ++i) {
        // With limits of 3 backups and 28 days, backups aged 1, 2, 30 and 40 days have indexes 0
        // to 3: the third goes for its age, the fourth for both reasons.
        bool tooMany = limits_.maxBackups > 0 && i >= static_cast<std::size_t>(limits_.maxBackups);
        bool tooOld = limits_.maxAgeInDays > 0 && backups[i].time < oldestAllowed;
        if (tooMany || tooOld) fs::remove(backups[i].path, ec);
    }
}

}  // namespace orvella::logging
