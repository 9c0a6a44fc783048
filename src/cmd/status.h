// The `status` command: reports what of the integration is installed on the server and whether it
// is complete, sending queries only (installer::CheckIntegration on the command's SWIS
// connection). Exit status 0 when complete, 3 when something is missing or wrong, 1 when it could
// not check.
#pragma once

#include "cmd/command_table.h"
#include "cmd/server_options.h"
#include "installer/orvella_target.h"

namespace orvella::cmd {

class StatusCommand final : public CommandHandler {
  public:
    // Registers uninstall's options, the three Orvella settings to compare the installed actions
    // with (never asked for; none by default), `since` (default 24h) and `json` on `command`.
    explicit StatusCommand(cli::Command& command);
    int Run(installer::RunContext& run) override;
    const ServerOptions* Server() const override { return &server_; }

  private:
    ServerOptions server_;
    installer::OrvellaTarget given_;
    bool printJson_ = false;
    std::string since_;  // how far back the deliveries are read: "30m", "12h", "7d"
};

}  // namespace orvella::cmd
