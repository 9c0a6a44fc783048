#include "cmd/server_options.h"

#include <cstdlib>
#include <string>

#include "cli/prompt.h"
#include "solarwinds/client.h"

namespace orvella::cmd {
namespace {

using solarwinds::SW;

// Bound to `sw_ca_cert`: empty unless the option was given.
std::string trustedCertificateFile;

std::string proxyFromEnvironment() {
    for (const char* name : {"HTTP_PROXY", "HTTPS_PROXY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return {};
}

const std::string& proxyDefault() {
    static const std::string value = proxyFromEnvironment();
    return value;
}

}  // namespace

void AddServerFlags(cli::Command& cmd) {
    cli::FlagSet& flags = cmd.Flags();
    flags.StringVar(SW.URL, "sw_server_url", 'd', "", "SolarWinds Server URL");
    cmd.MarkFlagRequired("sw_server_url");
    cli::SetFlagAsNotEmpty(flags, "sw_server_url");
    cli::SetFlagAsTrimmed(flags, "sw_server_url");
    flags.StringVar(SW.Username, "sw_username", 'u', "", "SolarWinds Username");
    cmd.MarkFlagRequired("sw_username");
    cli::SetFlagAsNotEmpty(flags, "sw_username");
    flags.StringVar(SW.Password, "sw_password", 'p', "", "SolarWinds Password");
    cmd.MarkFlagRequired("sw_password");
}

void InitProxyFlags(cli::Command& cmd) {
    cmd.Flags().StringVar(SW.Proxy, "proxy", 'l', proxyDefault(),
                          "Http Proxy Address (Not Mandatory)");
    cli::SetFlagAsNotMandatory(cmd.Flags(), "proxy");
}

void AddCertificateFlag(cli::Command& cmd) {
    cmd.Flags().StringVar(trustedCertificateFile, "sw_ca_cert", 0, "",
                          "SolarWinds Trusted Certificate File (Not Mandatory)");
    cli::SetFlagAsNotMandatory(cmd.Flags(), "sw_ca_cert");
}

solarwinds::HttpsSettings HttpsSettingsFromOptions() {
    solarwinds::HttpsSettings settings = solarwinds::HttpsSettingsFromEnvironment();
    if (!trustedCertificateFile.empty()) settings.trustedCertificateFile = trustedCertificateFile;
    return settings;
}

}  // namespace orvella::cmd
