// One live line of progress on standard error for long commands ("Assigning actions: 1234/20000"),
// redrawn in place and only when standard error is a terminal: a script that reads standard error
// or a redirected run sees none of it. It never goes to the log.
//
// The line draws what it is given, at once: how often and what (ten times a second, never going
// back) is decided by whoever feeds it. Clear erases the line before the command prints its final
// line.
//
// Thread-safety: every member may be called from any thread; the writes are serialised, so
// redraws never interleave.
#pragma once

#include <mutex>
#include <string_view>

namespace orvella::cli {

class ProgressLine {
  public:
    // Draws on standard error if it is a terminal now.
    ProgressLine();
    // Erases a line still shown.
    ~ProgressLine();

    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Shows `text` in place of what the line shows, cut to the terminal's width.
    void Draw(std::string_view text);
    // Erases the line; the cursor is left at the start of the empty line.
    void Clear();

  private:
    const bool enabled_;

    std::mutex mutex_;
    bool lineVisible_ = false;
};

}  // namespace orvella::cli
