// The options of every command that talks to the SolarWinds server: its address and credentials
// (bound to solarwinds::SW), the proxy (kept in SW.Proxy; no request reads it) and the file of
// certificates to trust for the server.
//
// Thread-safety: main thread only.
#pragma once

#include "cli/command.h"
#include "solarwinds/https_settings.h"

namespace orvella::cmd {

// Registers the required `sw_server_url` (-d), `sw_username` (-u) and `sw_password` (-p) on `cmd`.
void AddServerFlags(cli::Command& cmd);

// Registers `proxy` (-l) on `cmd`, defaulting to HTTP_PROXY or else HTTPS_PROXY as read at
// start-up, and marks it as never asked for.
void InitProxyFlags(cli::Command& cmd);

// Registers `sw_ca_cert` on `cmd`, never asked for. One value serves every command.
void AddCertificateFlag(cli::Command& cmd);

// The HTTPS settings of this run: those of the environment, with the file given to `sw_ca_cert`
// in place of ORVELLA_SW_CA_CERT's when one was given.
solarwinds::HttpsSettings HttpsSettingsFromOptions();

}  // namespace orvella::cmd
