#include "platform/user_folders.h"

#include <windows.h>

#include <shlobj.h>

#include "platform/environment.h"
#include "platform/utf8_paths.h"

namespace orvella::platform {

// On Windows the per-user place for such files is the local application data folder, which the
// system keeps private to the user: %LOCALAPPDATA% when it holds an absolute path, as with the
// variables of the XDG scheme, else the folder the system knows by that role.
std::filesystem::path UserStateFolder() {
    if (auto variable = NonEmptyEnvironmentValue("LOCALAPPDATA")) {
        std::filesystem::path fromEnvironment = PathFromUtf8(*variable);
        if (fromEnvironment.is_absolute()) return fromEnvironment;
    }
    wchar_t* folder = nullptr;
    std::filesystem::path found;
    if (::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &folder) == S_OK) {
        found = std::filesystem::path(folder);
    }
    ::CoTaskMemFree(folder);
    return found.is_absolute() ? found : std::filesystem::path{};
}

}  // namespace orvella::platform
