/*
 * Turns a raw log line into a finished entry in two steps: ParseEntry splits it into level, text
 * and fields, and RenderEntry puts these together as one labelled, time-stamped line.
 * LeveledWriter::Write joins the two under its mutex, drops entries below the minimum level in
 * between, and passes the result to the output callback. Parsing works on views into the caller's
 * line and copies what the entry keeps. Positions and lengths are counted in bytes; UTF-8 is
 * decoded just to decide whether a non-ASCII character may belong to a key or bare value.
 */
#include "logging/leveled_writer.h"

#include <array>
#include <optional>
#include <utility>

#include "platform/descriptors.h"
#include "platform/letters.h"
#include "platform/local_time.h"
#include "platform/process.h"

namespace orvella::logging {
namespace {

struct LevelHeader {
    std::string_view header;
    Level level;
};

// Each header ends in ": ", so none is a prefix of another and their order does not affect the
// match. The comparison is case-sensitive.
constexpr std::array<LevelHeader, 20> levelHeaders{{
    {"t: ", Level::Trace},         {"trc: ", Level::Trace},   {"trace: ", Level::Trace},
    {"d: ", Level::Debug},         {"dbg: ", Level::Debug},   {"debug: ", Level::Debug},
    {"i: ", Level::Info},          {"inf: ", Level::Info},    {"info: ", Level::Info},
    {"w: ", Level::Warning},       {"wrn: ", Level::Warning}, {"warn: ", Level::Warning},
    {"warning: ", Level::Warning}, {"e: ", Level::Error},     {"err: ", Level::Error},
    {"error: ", Level::Error},     {"a: ", Level::Alert},     {"alr: ", Level::Alert},
    {"alert: ", Level::Alert},     {"panic: ", Level::Alert},
}};

constexpr std::string_view esc = "\x1b";

// The labels are all ten characters wide, which keeps the time stamps in one column.
std::string_view plainLabel(Level level) {
    switch (level) {
        case Level::Trace:
            return "[ trace ] ";
        case Level::Debug:
            return "[ debug ] ";
        case Level::Info:
            return "[  info ] ";
        case Level::Warning:
            return "[  warn ] ";
        case Level::Error:
            return "[ error ] ";
        case Level::Alert:
            return "[ alert ] ";
    }
    return "[  info ] ";
}

std::string coloredLabel(Level level) {
    switch (level) {
        case Level::Debug:
            return "[ \x1b[0;36mdebug\x1b[0m ] ";
        case Level::Info:
            return "[  \x1b[0;32minfo\x1b[0m ] ";
        case Level::Warning:
            return "[  \x1b[0;33mwarn\x1b[0m ] ";
        case Level::Error:
            return "\x1b[0;31m[ error ]\x1b[0m ";
        case Level::Alert:
            return "\x1b[0;37;41m[ alert ]\x1b[0m ";
        // Trace has no colour and takes the plain label below.
        case Level::Trace:
            break;
    }
    return std::string(plainLabel(level));
}

// Decodes one UTF-8 sequence; nothing for a malformed one.
std::optional<std::pair<char32_t, std::size_t>> decodeUtf8(std::string_view s, std::size_t i) {
    auto lead = static_cast<unsigned char>(s[i]);
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead >= 0xF8 || i + length > s.size()) return std::nullopt;
    // The shift leaves the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. The bytes C3 A9 give 3, then (3 << 6) | 0x29 = 0xE9.
    char32_t code = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        auto next = static_cast<unsigned char>(s[i + k]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        code = (code << 6) | (next & 0x3F);
    }
    return std::pair{code, length};
}

// Byte length of the key character (letter, digit 0-9 or "_") at `i`, 0 if there is none.
std::size_t keyCharLength(std::string_view s, std::size_t i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        bool ascii =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        return ascii ? 1 : 0;
    }
    auto decoded = decodeUtf8(s, i);
    if (!decoded) return 0;
    return platform::IsLetter(decoded->first) ? decoded->second : 0;
}

// Returns `i` itself when no key character stands there, which callers test for. Bare values use
// the same rule as keys, so "size=1.5" yields the value "1" and leaves ".5" in the text.
std::size_t keyRunEnd(std::string_view s, std::size_t i) {
    while (i < s.size()) {
        std::size_t length = keyCharLength(s, i);
        if (length == 0) break;
        i += length;
    }
    return i;
}

std::size_t skipSpace(std::string_view s, std::size_t i) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' ||
                            s[i] == '\f' || s[i] == '\v')) {
        ++i;
    }
    return i;
}

struct FieldMatch {
    std::string_view key;
    std::string_view value;
    std::size_t end;  // position just after the occurrence
};

// The key=value occurrence whose key is the run starting at `keyStart`, if there is one.
std::optional<FieldMatch> matchField(std::string_view s, std::size_t keyStart, std::size_t keyEnd) {
    std::size_t i = skipSpace(s, keyEnd);
    if (i >= s.size() || s[i] != '=') return std::nullopt;
    i = skipSpace(s, i + 1);
    if (i >= s.size()) return std::nullopt;
    std::string_view key = s.substr(keyStart, keyEnd - keyStart);
    if (s[i] == '"' || s[i] == '\'') {
        // The next quote of the same kind closes the value; there is no escape. An empty quoted
        // value is a field, while an unclosed quote makes no field and stays in the text.
        std::size_t close = s.find(s[i], i + 1);
        if (close == std::string_view::npos) return std::nullopt;
        return FieldMatch{key, s.substr(i + 1, close - i - 1), close + 1};
    }
    std::size_t valueEnd = keyRunEnd(s, i);
    if (valueEnd == i) return std::nullopt;
    return FieldMatch{key, s.substr(i, valueEnd - i), valueEnd};
}

// Moves every key=value occurrence, left to right, from `text` into `fields`.
std::string extractFields(std::string_view text, LogFields& fields) {
    // `copied` marks the end of the last occurrence removed, and text between occurrences is kept
    // unchanged: "sent file='a b' ok" leaves "sent  ok" with both spaces.
    std::string rest;
    std::size_t copied = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t keyEnd = keyRunEnd(text, pos);
        if (keyEnd == pos) {
            ++pos;
            continue;
        }
        auto match = matchField(text, pos, keyEnd);
        if (!match) {
            // A match depends on what follows the run, so a retry from inside the same run would
            // fail as well.
            pos = keyEnd;
            continue;
        }
        rest.append(text.substr(copied, pos - copied));
        fields.insert_or_assign(std::string(match->key), std::string(match->value));
        copied = pos = match->end;
    }
    rest.append(text.substr(copied));
    return rest;
}

std::string_view trimEnd(std::string_view text, std::string_view characters) {
    std::size_t last = text.find_last_not_of(characters);
    return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

std::string formatLocalTime(const std::tm& localTime) {
    std::array<char, 32> buffer{};
    std::size_t length =
        std::strftime(buffer.data(), buffer.size(), "%Y/%m/%d %H:%M:%S", &localTime);
    return std::string(buffer.data(), length);
}

std::string renderFields(const LogFields& fields, bool colored) {
    std::string out;
    for (const auto& [key, value] : fields) {
        out += "  ";
        if (colored) {
            out.append(esc).append("[1m").append(key).append(esc).append("[0m");
        } else {
            out += key;
        }
        out.append("=").append(value);
    }
    return out;
}

}  // namespace

LogEntry ParseEntry(std::string_view line, const LogFields& fixedFields, bool parseFields) {
    LogEntry entry;
    entry.fields = fixedFields;
    std::string_view text = trimEnd(line, "\n");
    for (const auto& [header, level] : levelHeaders) {
        if (text.starts_with(header)) {
            entry.level = level;
            text.remove_prefix(header.size());
            break;
        }
    }
    if (parseFields) {
        entry.text = extractFields(text, entry.fields);
        // Removed fields leave the spaces that stood before them. "info: done filename='a.cpp'
        // line='7'" becomes "done" plus two spaces here, and is cut to "done". trimEnd returns a
        // prefix, so its size is the new length.
        entry.text.resize(trimEnd(entry.text, " \t\n").size());
    } else {
        entry.text = text;
    }
    return entry;
}

std::string RenderEntry(const LogEntry& entry, const std::tm& localTime, bool colored,
                        int halfWidth) {
    std::string line = colored ? coloredLabel(entry.level) : std::string(plainLabel(entry.level));
    line.append(formatLocalTime(localTime)).append(" ").append(entry.text);
    std::string fields = renderFields(entry.fields, colored);
    if (colored && halfWidth > 0) {
        auto half = static_cast<std::size_t>(halfWidth);
        // Both halves must fit, colour codes included; otherwise the fields follow the text
        // directly. The first test also keeps the unsigned subtraction below from wrapping.
        if (line.size() < half && fields.size() < half) {
            // The sizes include invisible colour codes, and the alert label has three bytes more
            // of them than the error label (24 against 21). With half = 60, an error line of 50
            // bytes gets 60 - 50 + 17 = 27 spaces; the same text as an alert has 53 bytes and gets
            // 7 + 17 + 3 = 27, so the fields start in the same column.
            std::size_t padding = half - line.size() + 17 + (entry.level == Level::Alert ? 3 : 0);
            line.append(padding, ' ');
        }
    }
    line.append(fields).append("\n");
    return line;
}

LeveledWriter::LeveledWriter(LeveledWriterSettings settings, Output output)
    : settings_(std::move(settings)), output_(std::move(output)) {}

void LeveledWriter::Write(std::string_view line) {
    Write(line, std::chrono::system_clock::now());
}

void LeveledWriter::Write(std::string_view line, std::chrono::system_clock::time_point now) {
    // Held until the output returns, so the output must not write to this same writer: the mutex
    // is not recursive.
    std::lock_guard lock(mutex_);
    LogEntry entry = ParseEntry(line, settings_.fixedFields, settings_.parseFields);
    // The level is known only after parsing; a dropped entry costs no time conversion or terminal
    // query.
    if (entry.level < settings_.minimumLevel) return;
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm localTime = platform::LocalTime(seconds);
    int halfWidth =
        settings_.colored && settings_.terminalHalfWidth ? settings_.terminalHalfWidth() : 0;
    output_(RenderEntry(entry, localTime, settings_.colored, halfWidth));
}

int StderrHalfWidth() {
    // A result of 0 turns off the padding in RenderEntry.
    return platform::TerminalColumns(platform::kStandardError) / 2;
}

}  // namespace orvella::logging
