// The `uninstall` command: deletes the two alert actions (installer::Uninstall on solarwinds::SW).
#pragma once

#include "cli/command.h"

namespace orvella::cmd {

// The command with its options registered (initUninstallFlags, then InitProxyFlags, then the
// certificate option). Built on the first call.
cli::Command& UninstallCommand();

}  // namespace orvella::cmd
