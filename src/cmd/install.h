// The `install` and `uninstall` commands, their options and handlers.
#pragma once

#include "cli/command.h"

namespace orvella::cmd {

// The commands with their options registered (in the order initInstallFlags / initUninstallFlags,
// then InitProxyFlags, then the certificate option). Built on the first call.
cli::Command& InstallCommand();
cli::Command& UninstallCommand();

// Registers `proxy` on `cmd`, defaulting to HTTP_PROXY or else HTTPS_PROXY as read at start-up,
// and marks it as never asked for.
void InitProxyFlags(cli::Command& cmd);

}  // namespace orvella::cmd
