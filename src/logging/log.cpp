#include "logging/log.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "logging/hangup_signal.h"
#include "logging/leveled_writer.h"
#include "logging/rotating_file_writer.h"
#include "platform/descriptors.h"
#include "platform/fd_output.h"
#include "platform/process.h"
#include "platform/utf8_paths.h"

namespace orvella::logging {
namespace {

constexpr std::int64_t bytesPerMegabyte = 1024 * 1024;

// The process-wide destination of LogFormat once logging is set up. It serialises the lines and
// adds nothing to them but the closing line feed that LogFormat hands over.
class LogSink {
  public:
    void SetWriter(std::unique_ptr<LeveledWriter> writer) {
        std::lock_guard lock(mutex_);
        writer_ = std::move(writer);
    }

    void Write(std::string_view line) {
        std::lock_guard lock(mutex_);
        if (writer_) writer_->Write(line);
    }

  private:
    std::mutex mutex_;
    std::unique_ptr<LeveledWriter> writer_;
};

// Never destroyed: threads may still log while the process exits.
LogSink& logSink() {
    static auto* sink = new LogSink;
    return *sink;
}

std::atomic<bool> configured{false};

// The file writer once InitLogger has made one; never destroyed, like the sink.
std::atomic<RotatingFileWriter*> fileWriter{nullptr};

std::string_view baseName(std::string_view path) {
    auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string composeLine(std::string_view level, std::string_view message, fmt::printf_args args,
                        bool hasArgs, std::source_location where) {
    if (message.ends_with('\n')) message.remove_suffix(1);
    std::string text;
    try {
        text = hasArgs ? fmt::vsprintf(message, args) : std::string(message);
    } catch (const fmt::format_error&) {
        text = std::string(message);
    }
    std::string_view file = where.file_name() ? baseName(where.file_name()) : std::string_view{};
    unsigned line = file.empty() ? 0 : static_cast<unsigned>(where.line());
    if (file.empty()) file = "???";
    return fmt::format("{}: {} filename='{}' line='{}'", level, text, file, line);
}

void writeToStderr(std::string_view line) {
    platform::WriteAll(platform::kStandardError, line);
}

LeveledWriterSettings writerSettings(const OrvellaLogParameters& logParams) {
    LeveledWriterSettings settings;
    settings.minimumLevel = logParams.Verbose || logParams.Debug ? Level::Debug : Level::Info;
    settings.fixedFields = {{"orvella_app_version", logParams.AppVersion},
                            {"orvella_app_name", logParams.AppName}};
    settings.parseFields = true;
    return settings;
}

void initStderrLogger(LeveledWriterSettings settings) {
    settings.colored = platform::IsTerminal(platform::kStandardError);
    settings.terminalHalfWidth = StderrHalfWidth;
    logSink().SetWriter(std::make_unique<LeveledWriter>(std::move(settings), writeToStderr));
}

void initFileLogger(LeveledWriterSettings settings, const OrvellaLogParameters& logParams) {
    // Before any logging thread exists, so that every thread but the watcher has it blocked.
    BlockHangUpSignal();
    RotatingFileLimits limits{logParams.MaxLogFileSize * bytesPerMegabyte,
                              logParams.MaxLogFileAgeInDays, logParams.MaxLogFileBackups};
    // Lives as long as the process: the watcher and late log lines use it until the very end.
    auto* file = new RotatingFileWriter(platform::PathFromUtf8(logParams.LogFilePath), limits,
                                        platform::PathFromUtf8(logParams.FallbackLogFilePath));
    fileWriter.store(file, std::memory_order_release);
    logSink().SetWriter(std::make_unique<LeveledWriter>(
        std::move(settings), [file](std::string_view line) { file->Write(line); }));
    try {
        StartHangUpWatcher([file] { file->Rotate(); });
    } catch (const std::exception&) {
        // Without a watcher the signal stays blocked: it is then ignored rather than fatal.
    }
}

}  // namespace

bool LogConfigured() {
    return configured.load(std::memory_order_acquire);
}

void LogFormat(std::string_view level, std::string_view message, fmt::printf_args args,
               bool hasArgs, std::source_location where) {
    try {
        std::string line = composeLine(level, message, args, hasArgs, where) + "\n";
        if (LogConfigured()) {
            logSink().Write(line);
        } else {
            std::fputs(line.c_str(), stdout);
            std::fflush(stdout);
        }
    } catch (const std::exception&) {
        // Logging never fails towards its caller.
    }
}

std::string LogFilePath() {
    RotatingFileWriter* file = fileWriter.load(std::memory_order_acquire);
    return file != nullptr ? platform::Utf8FromPath(file->OpenedPath()) : std::string();
}

void InitLogger(const OrvellaLogParameters& logParams) {
    static std::once_flag once;
    std::call_once(once, [&logParams] {
        LeveledWriterSettings settings = writerSettings(logParams);
        if (logParams.Debug) {
            initStderrLogger(std::move(settings));
        } else {
            initFileLogger(std::move(settings), logParams);
        }
        configured.store(true, std::memory_order_release);
    });
}

OrvellaLogParameters GetDefaultLogParams(bool verbose, bool debug) {
    OrvellaLogParameters params;
    params.Verbose = verbose;
    params.Debug = debug;
    params.LogFilePath = GetDefaultLogFile();
    params.AppName = GetDefaultAppName();
    params.FallbackLogFilePath = GetStateLogFile();
    return params;
}

}  // namespace orvella::logging
