// What one run of the program owns below its face: the HTTPS transport that every SWIS request of
// the run goes through, and with it the clock of the creations it gave up on, and the transports
// that trust one certificate a person chose in the window. Each face makes one when it starts,
// with OpenRun (the same for both), and connects its server records through it: the only place
// the program makes a SWIS client. Nothing of it is process-wide, so a second run (a test, a
// second window session) starts afresh.
//
// Thread-safety: the context is made, connected through and ended on the main thread; the
// transports it owns may be used from any number of threads while it lives. It must outlive every
// client it gave and every workflow run on them.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

    // A client of `server` (its address and credentials) sending through this run's transport.
    solarwinds::SolarWindsClient Connect(solarwinds::SolarWindsServer server) {
        return {std::move(server), https_};
    }

    // A client of `server` sending through a transport that trusts exactly the PEM certificate
    // `pem` (nothing else, and no host name is compared), with the run's other settings. The
    // transport is made on the first call for that certificate and kept until the context ends.
    solarwinds::SolarWindsClient ConnectTrusting(solarwinds::SolarWindsServer server,
                                                 const std::string& pem);

  private:
    solarwinds::HttpsTransport https_;
    // One per certificate trusted so far. None is replaced or dropped while the context lives, so
    // that no client made earlier, a workflow's still running among them, loses its transport.
    std::vector<std::unique_ptr<solarwinds::HttpsTransport>> trusting_;
};

// The context of a run that starts now: the connection settings of the environment
// (settings/connection_settings.h), with `certificateFile` (the command's `sw_ca_cert`) in place of
// ORVELLA_SW_CA_CERT's when it is not empty. A value out of range or a certificate file that
// cannot serve fails, naming it; nothing has been sent then.
Result<std::unique_ptr<RunContext>> OpenRun(std::string_view certificateFile = {});

}  // namespace orvella::installer
