// The `status` command: reports what of the integration is installed on the server and whether it
// is complete, sending queries only (installer::CheckIntegration on solarwinds::SW). Exit status 0
// when complete, 3 when something is missing or wrong, 1 when it could not check.
#pragma once

#include "cli/command.h"

namespace orvella::cmd {

// The command with its options registered: uninstall's, the three Orvella settings to compare
// the installed actions with (never asked for) and `json`. Built on the first call.
cli::Command& StatusCommand();

}  // namespace orvella::cmd
