// The options of every command that talks to the SolarWinds server: its address and credentials
// (bound to solarwinds::SW), the proxy (kept in SW.Proxy; no request reads it) and the file of
// certificates to trust for the server; and what every command does with option values before
// any request: takes missing ones from the environment and refuses values the server would store
// wrongly or change.
//
// Thread-safety: main thread only.
#pragma once

#include <string_view>

#include "cli/command.h"
#include "core/error.h"
#include "solarwinds/https_settings.h"

namespace orvella::cmd {

// Registers the required `sw_server_url` (-d), `sw_username` (-u) and `sw_password` (-p) on `cmd`.
void AddServerFlags(cli::Command& cmd);

// Registers `proxy` (-l) on `cmd`, defaulting to HTTP_PROXY or else HTTPS_PROXY as read at
// start-up with its password masked (no request reads it), and marks it as never asked for.
void InitProxyFlags(cli::Command& cmd);

// Registers `sw_ca_cert` on `cmd`, never asked for. One value serves every command.
void AddCertificateFlag(cli::Command& cmd);

// The environment variable that stands in for option `name` when it is not given on the command
// line ("ORVELLA_SW_PASSWORD" for "sw_password"); empty for options without one.
std::string_view EnvironmentVariableFor(std::string_view name);

// Marks the options of the settings that are trimmed (settings/setting_table.h) so, given or
// answered.
void MarkTrimmedOptions(cli::FlagSet& flags);

// Sets every option of `flags` that has an environment variable, was not given on the command line
// and whose variable holds a non-empty value, to that value, so that it is not asked for.
void TakeValuesFromEnvironment(cli::FlagSet& flags);

// The setting checks of settings/setting_table.h over the command's options, naming the option
// (and the variable a value came from), and valid UTF-8 in its other text options. Cleans the
// values in place: `sw_server_url` becomes the base URL, `ov_api_url` the normal endpoint, the
// token and app key lose blanks and line ends around them.
Status CheckOptionValues(cli::FlagSet& flags);

// Says on standard error (and in the log) that `proxy`, when given, is not what requests use.
void NoteUnusedProxyOption(const cli::FlagSet& flags);

// The HTTPS settings of this run: those of the environment, with the file given to `sw_ca_cert`
// in place of ORVELLA_SW_CA_CERT's when one was given; a value out of range or a certificate file
// that cannot serve fails, naming it.
Result<solarwinds::HttpsSettings> HttpsSettingsFromOptions();

}  // namespace orvella::cmd
