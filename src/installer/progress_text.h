// The wording of a workflow's progress, the same on the command line's progress line and in the
// installer window's status line: "Assigning actions: 1234/20000".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvella::installer {

// "<activity>: <done>/<total>", or `activity` alone when `total` is 0 (an activity without a
// count, as a ProgressCallback reports it).
std::string ProgressText(std::string_view activity, std::size_t done, std::size_t total);

}  // namespace orvella::installer
