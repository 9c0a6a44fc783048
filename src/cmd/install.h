// The `install` command: finds or creates the two alert actions and assigns them to every alert
// definition (installer::Install on the command's SWIS connection and Orvella target).
#pragma once

#include "cmd/command_table.h"
#include "cmd/server_options.h"
#include "installer/orvella_target.h"

namespace orvella::cmd {

class InstallCommand final : public CommandHandler {
  public:
    // Registers the server options, the Orvella options, the proxy and certificate options and
    // `replace` on `command`.
    explicit InstallCommand(cli::Command& command);
    int Run(installer::RunContext& run) override;
    const ServerOptions* Server() const override { return &server_; }

  private:
    ServerOptions server_;
    installer::OrvellaTarget target_;
    bool replace_ = false;
};

}  // namespace orvella::cmd
