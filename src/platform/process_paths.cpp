// Where the executable lies and the working folder, the same on every system; each system's source
// says how it reports the executable's path.
#include "platform/process.h"

namespace orvella::platform {
namespace {

// Taken during start-up, before anything could change the working directory or the file.
[[maybe_unused]] const bool determinedAtStartUp = !ExecutablePath().empty();

}  // namespace

const std::string& ExecutablePath() {
    static const std::string path = SystemExecutablePath();
    return path;
}

std::filesystem::path WorkingFolder() {
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::current_path(ec);
    return ec ? std::filesystem::path(".") : folder;
}

}  // namespace orvella::platform
