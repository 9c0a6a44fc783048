// Where prompts and the masked echo are shown, so that the person who must answer sees them.
//
// Standard output when it is a terminal. Otherwise (output redirected to a file or a pipe) the
// controlling terminal, or standard error when the process has none: the redirected output then
// holds only what the command itself prints, and a redirected run never waits in silence.
// Not thread-safe.
#pragma once

#include <string_view>

namespace orvella::cli {

class PromptOutput {
  public:
    // Chooses the descriptor when it is first needed.
    PromptOutput() = default;
    // Always `fd`, which stays the caller's.
    explicit PromptOutput(int fd) : fd_(fd) {}
    ~PromptOutput();
    PromptOutput(const PromptOutput&) = delete;
    PromptOutput& operator=(const PromptOutput&) = delete;

    int Fd();
    // Writes all of `text` unbuffered.
    void Write(std::string_view text);

  private:
    int fd_ = -1;
    bool ownsFd_ = false;  // the controlling terminal, opened here
};

}  // namespace orvella::cli
