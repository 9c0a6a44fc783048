// Unbuffered output straight to a file descriptor, so that prompts, echoes and messages reach the
// terminal before the next read and in the order they were written.
#pragma once

#include <string_view>

namespace orvella::platform {

// Writes all of `text`, retrying after interruptions and partial writes; gives up silently on
// any other error (the terminal is gone, nothing better can be done).
void WriteAll(int fd, std::string_view text);

}  // namespace orvella::platform
