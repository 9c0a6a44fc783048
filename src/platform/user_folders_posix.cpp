#include "platform/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/environment.h"

namespace orvella::platform {
namespace {

namespace fs = std::filesystem;

// The scheme asks to ignore a relative path in its variables: it would depend on the working
// folder of whoever happens to run the program.
fs::path absoluteFromEnvironment(const char* name) {
    auto value = NonEmptyEnvironmentValue(name);
    if (!value) return {};
    fs::path path(*value);
    return path.is_absolute() ? path : fs::path{};
}

fs::path homeFromUserDatabase() {
    long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr) {
        return {};
    }
    fs::path home(found->pw_dir);
    return home.is_absolute() ? home : fs::path{};
}

}  // namespace

fs::path UserStateFolder() {
    if (fs::path state = absoluteFromEnvironment("XDG_STATE_HOME"); !state.empty()) return state;
    fs::path home = absoluteFromEnvironment("HOME");
    if (home.empty()) home = homeFromUserDatabase();
    if (home.empty()) return {};
    return home / ".local" / "state";
}

}  // namespace orvella::platform
