// The `test` command: sends a test alert from this machine through the installed trigger action's
// request (read from the SolarWinds server) or, before anything is installed, through the request
// an install would write from the given -b, -k and -t, and reports Orvella's answer by its cause
// (installer/test_alert.h). Exit status 0 when Orvella accepted every request, 3 when it answered
// one with a refusal, 1 when one did not reach it or the installed actions could not be read.
#pragma once

#include "cmd/command_table.h"
#include "cmd/server_options.h"
#include "installer/orvella_target.h"
#include "installer/test_alert_text.h"

namespace orvella::cmd {

class TestCommand final : public CommandHandler {
  public:
    // Registers the server options, the three Orvella settings, `reset`, `json` and the proxy and
    // certificate options on `command`; which of them are asked for depends on the command line.
    explicit TestCommand(cli::Command& command);
    // The Orvella settings given on the command line choose the settings form, which needs no
    // server; otherwise the server options are the mandatory ones. Both at once are refused.
    Status ChooseMandatoryOptions(cli::FlagSet& flags) override;
    int Run(installer::RunContext& run) override;
    const ServerOptions* Server() const override { return &server_; }

  private:
    ServerOptions server_;
    installer::OrvellaTarget given_;
    installer::TestForm form_ = installer::TestForm::Installed;
    bool reset_ = false;
    bool printJson_ = false;
};

}  // namespace orvella::cmd
