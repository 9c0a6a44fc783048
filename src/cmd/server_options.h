// The options of every command that talks to the SolarWinds server: its address and credentials
// (bound to the command's own server record), the proxy (kept, never read by a request) and the
// file of certificates to trust for the server; and what every run does with option values before
// any request: takes missing ones from the environment and refuses values the server would store
// wrongly or change.
//
// Thread-safety: main thread only.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "cli/command.h"
#include "core/error.h"
#include "solarwinds/server.h"

namespace orvella::cmd {

// The server options of one command, as parsed in this run.
struct ServerOptions {
    solarwinds::SolarWindsServer connection;  // address and credentials
    std::string proxy;                        // `proxy`: shown and noted, no request reads it
    std::string certificateFile;              // `sw_ca_cert`: empty unless given
};

// Registers `sw_server_url` (-d), `sw_username` (-u) and `sw_password` (-p) on `cmd`, bound to
// `options.connection`; all three required unless `required` is false (a command that works
// without a server too).
void AddServerFlags(cli::Command& cmd, ServerOptions& options, bool required = true);

// Registers `proxy` (-l) on `cmd`, defaulting to HTTP_PROXY or else HTTPS_PROXY as read now with
// its password masked (no request reads it), and `sw_ca_cert`, both never asked for.
void AddProxyAndCertificateFlags(cli::Command& cmd, ServerOptions& options);

// The environment variable that stands in for option `name` when it is not given on the command
// line ("ORVELLA_SW_PASSWORD" for "sw_password"); empty for options without one.
std::string_view EnvironmentVariableFor(std::string_view name);

// The options of a run whose value came from their environment variable.
using TakenFromEnvironment = std::set<std::string, std::less<>>;

// Marks the options of the settings that are trimmed (settings/setting_table.h) so, given or
// answered.
void MarkTrimmedOptions(cli::FlagSet& flags);

// Sets every option of `flags` that has an environment variable, was not given on the command line
// and whose variable holds a non-empty value, to that value, so that it is not asked for. Gives the
// options so set.
TakenFromEnvironment TakeValuesFromEnvironment(cli::FlagSet& flags);

// The setting checks of settings/setting_table.h over the command's options, naming the option
// (and the variable a value came from, when it is in `taken`), and valid UTF-8 in its other text
// options. Cleans the values in place: `sw_server_url` becomes the base URL, `ov_api_url` the
// normal endpoint, the token and app key lose blanks and line ends around them.
Status CheckOptionValues(cli::FlagSet& flags, const TakenFromEnvironment& taken);

// Says on standard error (and in the log) that `proxy`, when given, is not what requests use.
void NoteUnusedProxyOption(const cli::FlagSet& flags);

}  // namespace orvella::cmd
