/*
 * Keeps the command table as a constant and hands it out as a view that stays valid for the whole
 * run.
 */
#include "cmd/command_table.h"

#include <array>

#include "cmd/install.h"
#include "cmd/status.h"
#include "cmd/test_command.h"
#include "cmd/uninstall.h"

namespace orvella::cmd {
namespace {

// The size must match the entries: too small does not compile, too large leaves an entry with a
// null `make`.
constexpr std::array<CommandEntry, 4> kCommands{{
    {"install", "Install Orvella SolarWinds Integration", &MakeHandler<InstallCommand>},
    {"uninstall", "Uninstall Orvella SolarWinds Integration", &MakeHandler<UninstallCommand>},
    {"status", "Show Orvella SolarWinds Integration status", &MakeHandler<StatusCommand>},
    {"test", "Send a test alert to Orvella", &MakeHandler<TestCommand>},
}};

}  // namespace

std::span<const CommandEntry> Commands() {
    return kCommands;
}

}  // namespace orvella::cmd
