#include "cli/progress_line.h"

#include <fmt/format.h>

#include "platform/descriptors.h"
#include "platform/fd_output.h"
#include "platform/process.h"

namespace orvella::cli {
namespace {

// Back to the start of the line; erase from the cursor to the end of the line.
constexpr std::string_view toLineStart = "\r";
constexpr std::string_view eraseToEndOfLine = "\x1b[K";

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// A line as wide as the terminal would wrap, and "\r" would then redraw only its last row: keep
// the text one column short of the width, cutting between characters, not inside one.
std::string_view fitToWidth(std::string_view text, int columns) {
    if (columns <= 1) return text;
    std::size_t allowed = static_cast<std::size_t>(columns) - 1;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isContinuationByte(text[i])) continue;
        if (characters++ == allowed) return text.substr(0, i);
    }
    return text;
}

}  // namespace

ProgressLine::ProgressLine() : enabled_(platform::IsTerminal(platform::kStandardError)) {}

ProgressLine::~ProgressLine() {
    Clear();
}

void ProgressLine::Draw(std::string_view text) {
    if (!enabled_) return;
    std::lock_guard lock(mutex_);
    text = fitToWidth(text, platform::TerminalColumns(platform::kStandardError));
    platform::WriteAll(platform::kStandardError,
                       fmt::format("{}{}{}", toLineStart, text, eraseToEndOfLine));
    lineVisible_ = true;
}

void ProgressLine::Clear() {
    if (!enabled_) return;
    std::lock_guard lock(mutex_);
    if (!lineVisible_) return;
    platform::WriteAll(platform::kStandardError,
                       fmt::format("{}{}", toLineStart, eraseToEndOfLine));
    lineVisible_ = false;
}

}  // namespace orvella::cli
