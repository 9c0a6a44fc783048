// The per-user folders that the program writes to: those of the XDG base directory scheme, and
// on Windows the local application data folder.
//
// Thread-safety: reads the environment; safe from any thread while nothing changes it.
#pragma once

#include <filesystem>

namespace orvella::platform {

// The user's state folder: $XDG_STATE_HOME when it is an absolute path, otherwise
// ~/.local/state (the home folder from $HOME, or from the user database when $HOME is unset).
// Empty when neither is known. On Windows: %LOCALAPPDATA% when it is an absolute path, else the
// system's local application data folder. The folder may not exist yet.
std::filesystem::path UserStateFolder();

}  // namespace orvella::platform
