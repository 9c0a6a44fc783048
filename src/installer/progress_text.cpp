/*
 * Words one progress step, testing the total first so that no count is shown against zero.
 */
#include "installer/progress_text.h"

#include <fmt/format.h>

namespace orvella::installer {

std::string ProgressText(std::string_view activity, std::size_t done, std::size_t total) {
    if (total == 0) return std::string(activity);
    return fmt::format("{}: {}/{}", activity, done, total);
}

}  // namespace orvella::installer
