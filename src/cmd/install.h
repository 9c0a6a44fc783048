// The `install` command: finds or creates the two alert actions and assigns them to every alert
// definition (installer::Install on solarwinds::SW).
#pragma once

#include "cli/command.h"

namespace orvella::cmd {

// The command with its options registered (initInstallFlags, then InitProxyFlags, then the
// certificate option). Built on the first call.
cli::Command& InstallCommand();

}  // namespace orvella::cmd
