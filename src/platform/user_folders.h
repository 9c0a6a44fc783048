// The per-user folders of the XDG base directory scheme that the program writes to.
//
// Thread-safety: reads the environment; safe from any thread while nothing changes it.
#pragma once

#include <filesystem>

namespace orvella::platform {

// The user's state folder: $XDG_STATE_HOME when it is an absolute path, otherwise
// ~/.local/state (the home folder from $HOME, or from the user database when $HOME is unset).
// Empty when neither is known. The folder may not exist yet.
std::filesystem::path UserStateFolder();

}  // namespace orvella::platform
