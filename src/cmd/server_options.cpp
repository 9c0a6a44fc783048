#include "cmd/server_options.h"

#include <array>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>

#include "cli/prompt.h"
#include "cmd/setting_checks.h"
#include "logging/log.h"
#include "solarwinds/client.h"

namespace orvella::cmd {
namespace {

using solarwinds::SW;

// Bound to `sw_ca_cert`: empty unless the option was given.
std::string trustedCertificateFile;

// Scripts keep secrets off the command line, where every user of the machine can read them in
// the process list, by handing them over in these variables.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kEnvironmentVariables = {{
    {"sw_server_url", "ORVELLA_SW_SERVER_URL"},
    {"sw_username", "ORVELLA_SW_USERNAME"},
    {"sw_password", "ORVELLA_SW_PASSWORD"},
    {"ov_app_key", "ORVELLA_OV_APP_KEY"},
    {"ov_api_token", "ORVELLA_OV_API_TOKEN"},
    {"ov_api_url", "ORVELLA_OV_API_URL"},
}};

// The values SolarWinds stores inside the actions' URL and body, where it expands "${...}".
constexpr std::array<std::string_view, 3> kStoredInActions = {"ov_app_key", "ov_api_token",
                                                              "ov_api_url"};

// The options whose value came from their environment variable in this run.
std::set<std::string, std::less<>> takenFromEnvironment;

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

// How messages name an option: "'sw_password'", or "'sw_password' (from ORVELLA_SW_PASSWORD)".
std::string displayName(const cli::Flag& flag) {
    std::string name = "'" + flag.Name() + "'";
    if (takenFromEnvironment.contains(flag.Name())) {
        name += " (from " + std::string(EnvironmentVariableFor(flag.Name())) + ")";
    }
    return name;
}

Status checkStoredValues(cli::FlagSet& flags) {
    for (std::string_view name : kStoredInActions) {
        const cli::Flag* flag = flags.Lookup(name);
        if (!flag) continue;
        if (Status checked = CheckNoAlertVariable(displayName(*flag), flag->ValueText()); !checked)
            return checked;
    }
    return {};
}

// An empty server URL is left to the prompt; any other must be an http(s) URL.
Status useServerBaseUrl(cli::FlagSet& flags) {
    cli::Flag* flag = flags.Lookup("sw_server_url");
    if (!flag || flag->ValueText().empty()) return {};
    Result<std::string> base = ServerBaseUrl(displayName(*flag), flag->ValueText());
    if (!base) return std::unexpected(base.error());
    if (*base == flag->ValueText()) return {};
    logging::Debugf("Using %s as the SolarWinds server's base URL", *base);
    return flag->Set(*base);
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

std::string_view EnvironmentVariableFor(std::string_view name) {
    for (const auto& [option, variable] : kEnvironmentVariables) {
        if (option == name) return variable;
    }
    return {};
}

void TakeValuesFromEnvironment(cli::FlagSet& flags) {
    for (const auto& [option, variable] : kEnvironmentVariables) {
        cli::Flag* flag = flags.Lookup(option);
        const char* value = std::getenv(std::string(variable).c_str());
        if (!flag || flag->Changed() || value == nullptr || *value == '\0') continue;
        if (!flag->Set(value)) continue;
        takenFromEnvironment.emplace(option);
        logging::Debugf("'%s' taken from %s", std::string(option), std::string(variable));
    }
}

Status CheckOptionValues(cli::FlagSet& flags) {
    for (const cli::Flag* flag : flags.Sorted()) {
        if (flag->GetKind() != cli::Flag::Kind::Text) continue;
        if (Status checked = CheckUtf8(displayName(*flag), flag->ValueText()); !checked)
            return checked;
    }
    if (Status checked = checkStoredValues(flags); !checked) return checked;
    return useServerBaseUrl(flags);
}

Result<solarwinds::HttpsSettings> HttpsSettingsFromOptions() {
    return solarwinds::LoadHttpsSettings(trustedCertificateFile);
}

}  // namespace orvella::cmd
