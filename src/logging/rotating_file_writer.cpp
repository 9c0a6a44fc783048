#include "logging/rotating_file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "logging/hangup_signal.h"

namespace orvella::logging {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

constexpr mode_t newFileMode = 0644;    // rw-r--r--
constexpr mode_t newFolderMode = 0744;  // rwxr--r--
// The fallback lies in the user's own folders, where the scheme for them asks for rwx------.
constexpr mode_t fallbackFolderMode = 0700;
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
    return folder.empty() ? fs::path(".") : folder;
}

std::string formatTimeStamp(Clock::time_point when) {
    auto sinceEpoch =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch());
    auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    std::time_t asTimeT = seconds.count();
    std::tm utc{};
    gmtime_r(&asTimeT, &utc);
    return fmt::format("{:04}-{:02}-{:02}T{:02}-{:02}-{:02}.{:03}", utc.tm_year + 1900,
                       utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                       (sinceEpoch - seconds).count());
}

// Reads `count` decimal digits at `pos`; -1 if any is missing.
int readNumber(std::string_view text, std::size_t pos, std::size_t count) {
    int value = 0;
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
    std::tm utc{};
    utc.tm_year = fields[0] - 1900;
    utc.tm_mon = fields[1] - 1;
    utc.tm_mday = fields[2];
    utc.tm_hour = fields[3];
    utc.tm_min = fields[4];
    utc.tm_sec = fields[5];
    return Clock::from_time_t(timegm(&utc)) + std::chrono::milliseconds(fields[6]);
}

// Creates the missing folders of `folder`, outermost first.
bool createFolders(const fs::path& folder, mode_t mode) {
    std::error_code ec;
    if (folder.empty() || fs::is_directory(folder, ec)) return true;
    if (!createFolders(folder.parent_path(), mode)) return false;
    return ::mkdir(folder.c_str(), mode) == 0 || errno == EEXIST;
}

bool writeAll(int fd, std::string_view data, std::int64_t& written) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += n;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

fs::path BackupPath(const fs::path& logFile, Clock::time_point when) {
    auto [stem, extension] = splitExtension(logFile);
    return folderOf(logFile) / (stem + "-" + formatTimeStamp(when) + extension);
}

std::optional<Clock::time_point> BackupTime(const fs::path& logFile, std::string_view fileName) {
    auto [stem, extension] = splitExtension(logFile);
    if (fileName.ends_with(".gz")) fileName.remove_suffix(3);
    std::string prefix = stem + "-";
    if (!fileName.starts_with(prefix) || !fileName.ends_with(extension)) return std::nullopt;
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
        std::lock_guard lock(pruneMutex_);
        stopping_ = true;
    }
    pruneWake_.notify_all();
    if (pruner_.joinable()) pruner_.join();
    closeFile();
}

bool RotatingFileWriter::Write(std::string_view line) {
    std::lock_guard lock(mutex_);
    auto length = static_cast<std::int64_t>(line.size());
    if (length > limits_.maxSizeBytes) return false;
    if (fd_ < 0 && !openOrFallBack(line.size())) return false;
    if (size_ + length > limits_.maxSizeBytes && !rotateOrFallBack(line.size())) return false;
    if (!writeAll(fd_, line, size_)) {
        // Start over with a freshly opened file at the next line.
        closeFile();
        return false;
    }
    return true;
}

bool RotatingFileWriter::Rotate() {
    std::lock_guard lock(mutex_);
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
    if (fallback_.empty() || path_ == fallback_) return false;
    closeFile();
    path_ = fallback_;
    folderMode_ = fallbackFolderMode;
    return createFolders(path_.parent_path(), folderMode_);
}

bool RotatingFileWriter::openExistingOrNew(std::size_t lineLength) {
    requestPruning();
    struct stat info {};
    if (::stat(path_.c_str(), &info) != 0) return errno == ENOENT && rotateLocked();
    if (info.st_size + static_cast<std::int64_t>(lineLength) >= limits_.maxSizeBytes) {
        return rotateLocked();
    }
    int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return rotateLocked();
    adopt(fd, info.st_size);
    return true;
}

bool RotatingFileWriter::rotateLocked() {
    closeFile();
    if (!createFolders(path_.parent_path(), folderMode_)) return false;
    mode_t mode = newFileMode;
    struct stat info {};
    if (::stat(path_.c_str(), &info) == 0) {
        mode = info.st_mode & 07777;
        fs::path backup = BackupPath(path_, Clock::now());
        // Two rotations within one millisecond must not overwrite a backup.
        for (int attempt = 0; attempt < 10 && ::access(backup.c_str(), F_OK) == 0; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            backup = BackupPath(path_, Clock::now());
        }
        if (::rename(path_.c_str(), backup.c_str()) != 0) return false;
    } else if (errno != ENOENT) {
        return false;
    }
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, mode);
    if (fd < 0) return false;
    ::fchmod(fd, mode);  // the mode of open() is narrowed by the umask
    adopt(fd, 0);
    requestPruning();
    return true;
}

void RotatingFileWriter::adopt(int fd, std::int64_t size) {
    fd_ = fd;
    size_ = size;
    openedPath_ = path_;
}

void RotatingFileWriter::closeFile() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void RotatingFileWriter::requestPruning() {
    std::lock_guard lock(pruneMutex_);
    prunePending_ = true;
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
            prunePending_ = false;
            fs::path logFile = prunePath_;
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
    for (fs::directory_iterator it(folderOf(logFile), ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code typeError;
        if (it->is_directory(typeError)) continue;
        auto time = BackupTime(logFile, it->path().filename().string());
        if (time) backups.push_back({it->path(), *time});
    }
    std::ranges::sort(backups, [](const Backup& a, const Backup& b) { return a.time > b.time; });
    auto oldestAllowed = Clock::now() - std::chrono::hours(24) * limits_.maxAgeInDays;
    for (std::size_t i = 0; i < backups.size(); ++i) {
        bool tooMany = limits_.maxBackups > 0 && i >= static_cast<std::size_t>(limits_.maxBackups);
        bool tooOld = limits_.maxAgeInDays > 0 && backups[i].time < oldestAllowed;
        if (tooMany || tooOld) fs::remove(backups[i].path, ec);
    }
}

}  // namespace orvella::logging
