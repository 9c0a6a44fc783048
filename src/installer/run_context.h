// What one run of the program owns below its face: the HTTPS transport that every SWIS request of
// the run goes through, and with it the clock of the creations it gave up on. Each face makes one
// when it starts, with OpenRun (the same for both), and connects its SWIS connection settings
// through it; nothing of it is process-wide, so a second run (a test, a second window session)
// starts afresh.
//
// Thread-safety: the context is made and ended on the main thread; the transport it owns may be
// used from any number of threads while it lives. It must outlive every workflow run on it.
#pragma once

#include <memory>
#include <string_view>

#include "core/error.h"
#include "solarwinds/client.h"
#include "solarwinds/https_settings.h"
#include "solarwinds/https_transport.h"

namespace orvella::installer {

class RunContext {
  public:
    explicit RunContext(solarwinds::HttpsSettings https) : https_(std::move(https)) {}
    RunContext(const RunContext&) = delete;
    RunContext& operator=(const RunContext&) = delete;

    solarwinds::HttpsTransport& Https() { return https_; }

    // `server` (its address and credentials) sending through this run's transport.
    solarwinds::SolarWindsClient Connect(solarwinds::SolarWindsClient server) {
        server.transport = &https_;
        return server;
    }

  private:
    solarwinds::HttpsTransport https_;
};

// The context of a run that starts now: the connection settings of the environment
// (settings/connection_settings.h), with `certificateFile` (the command's `sw_ca_cert`) in place of
// ORVELLA_SW_CA_CERT's when it is not empty. A value out of range or a certificate file that
// cannot serve fails, naming it; nothing has been sent then.
Result<std::unique_ptr<RunContext>> OpenRun(std::string_view certificateFile = {});

}  // namespace orvella::installer
