// The leveled writer: turns each log line into a leveled, time-stamped entry whose key=value text
// becomes sorted fields, and writes the entries at or above a minimum level to one output.
//
// Thread-safety: LeveledWriter::Write may be called from any thread; each line is handled under the
// writer's lock, so the output sees whole entries one at a time. The settings are fixed at
// construction.
#pragma once

#include <chrono>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace orvella::logging {

enum class Level { Trace = 1, Debug, Info, Warning, Error, Alert };

// Keys sort in byte order, which std::string's comparison gives.
using LogFields = std::map<std::string, std::string>;

struct LogEntry {
    Level level = Level::Info;
    std::string text;
    LogFields fields;
};

// Reads the level header, and with `parseFields` the key=value fields, out of one line. The entry
// starts with `fixedFields`; parsed fields replace them and earlier fields with the same key.
LogEntry ParseEntry(std::string_view line, const LogFields& fixedFields, bool parseFields);

// Renders an entry as written: label, local date and time, text and fields, then a line feed.
// `colored` selects the terminal form, aligning fields to `halfWidth` (half the terminal's width,
// 0 when unknown).
std::string RenderEntry(const LogEntry& entry, const std::tm& localTime, bool colored,
                        int halfWidth);

struct LeveledWriterSettings {
    Level minimumLevel = Level::Info;
    LogFields fixedFields;
    bool parseFields = false;
    bool colored = false;
    // Called once per colored line, so that a resized terminal is followed.
    std::function<int()> terminalHalfWidth;
};

class LeveledWriter {
  public:
    using Output = std::function<void(std::string_view)>;

    LeveledWriter(LeveledWriterSettings settings, Output output);

    // Writes one line stamped with the current local time. Never fails towards the caller.
    void Write(std::string_view line);
    void Write(std::string_view line, std::chrono::system_clock::time_point now);

  private:
    LeveledWriterSettings settings_;
    Output output_;
    std::mutex mutex_;
};

// Half the width in columns of the terminal on standard error; 0 when it is not a terminal.
int StderrHalfWidth();

}  // namespace orvella::logging
