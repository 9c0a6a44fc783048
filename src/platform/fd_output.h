// Unbuffered output straight to a file descriptor, so that prompts, echoes and messages reach the
// terminal before the next read and in the order they were written.
#pragma once

#include <string_view>

namespace orvella::platform {

enum class WriteOutcome {
    Written,
    // No one reads it: a pipe whose reader has closed it (`| head -c1`, the reader chose to stop),
    // or on Windows a program started without the stream.
    ReaderGone,
    Failed,  // anything else, such as a full device: what was meant to be kept is lost
};

// Writes all of `text`, retrying after interruptions and partial writes; stops at the first
// other error. Callers for which the text is the command's result check the outcome; for the
// others (a terminal that is gone, a prompt) nothing better can be done.
WriteOutcome WriteAll(int fd, std::string_view text);

}  // namespace orvella::platform
