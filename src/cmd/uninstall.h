// The `uninstall` command: deletes both alert actions, and with them their properties and
// assignments (installer::Uninstall on the command's SWIS connection).
#pragma once

#include "cmd/command_table.h"
#include "cmd/server_options.h"

namespace orvella::cmd {

class UninstallCommand final : public CommandHandler {
  public:
    // Registers the server options and the proxy and certificate options on `command`.
    explicit UninstallCommand(cli::Command& command);
    int Run(installer::RunContext& run) override;
    const ServerOptions* Server() const override { return &server_; }

  private:
    ServerOptions server_;
};

}  // namespace orvella::cmd
