#include "cmd/server_options.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "cli/fd_output.h"
#include "cli/prompt.h"
#include "logging/log.h"
#include "settings/setting_checks.h"
#include "settings/setting_table.h"
#include "settings/web_address.h"
#include "solarwinds/client.h"

namespace orvella::cmd {
namespace {

using solarwinds::SW;

// Bound to `sw_ca_cert`: empty unless the option was given.
std::string trustedCertificateFile;

// The options whose value came from their environment variable in this run. (Scripts keep
// secrets off the command line, where every user of the machine can read them in the process
// list, by handing them over in the variables of settings/setting_table.h.)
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

// Where the command keeps a setting: its option's variable, when the command has the option.
std::optional<settings::SettingField> optionField(cli::FlagSet& flags,
                                                  const settings::Setting& setting) {
    const cli::Flag* flag = flags.Lookup(setting.option);
    if (!flag) return std::nullopt;
    return settings::SettingField{displayName(*flag), flag->TextTarget()};
}

// The options of no setting (the proxy, the certificate file) are still text a person typed.
Status checkOtherOptions(cli::FlagSet& flags) {
    for (const cli::Flag* flag : flags.Sorted()) {
        if (flag->GetKind() != cli::Flag::Kind::Text || settings::FindSetting(flag->Name()))
            continue;
        if (Status checked = settings::CheckUtf8(displayName(*flag), flag->ValueText()); !checked)
            return checked;
    }
    return {};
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
    // Shown in every help and usage text: never with the proxy's password.
    cmd.Flags().StringVar(SW.Proxy, "proxy", 'l', settings::WithPasswordMasked(proxyDefault()),
                          "Http Proxy Address (Not Mandatory)");
    cli::SetFlagAsNotMandatory(cmd.Flags(), "proxy");
}

void AddCertificateFlag(cli::Command& cmd) {
    cmd.Flags().StringVar(trustedCertificateFile, "sw_ca_cert", 0, "",
                          "SolarWinds Trusted Certificate File (Not Mandatory)");
    cli::SetFlagAsNotMandatory(cmd.Flags(), "sw_ca_cert");
}

std::string_view EnvironmentVariableFor(std::string_view name) {
    const settings::Setting* setting = settings::FindSetting(name);
    return setting ? setting->environmentVariable : std::string_view();
}

void MarkTrimmedOptions(cli::FlagSet& flags) {
    for (const settings::Setting& setting : settings::AllSettings()) {
        if (setting.shape == settings::Shape::AsTyped || !flags.Lookup(setting.option)) continue;
        cli::SetFlagAsTrimmed(flags, setting.option);
    }
}

void TakeValuesFromEnvironment(cli::FlagSet& flags) {
    for (const settings::Setting& setting : settings::AllSettings()) {
        cli::Flag* flag = flags.Lookup(setting.option);
        const char* value = std::getenv(std::string(setting.environmentVariable).c_str());
        if (!flag || flag->Changed() || value == nullptr || *value == '\0') continue;
        if (!flag->Set(value)) continue;
        takenFromEnvironment.emplace(setting.option);
        logging::Debugf("'%s' taken from %s", std::string(setting.option),
                        std::string(setting.environmentVariable));
    }
}

Status CheckOptionValues(cli::FlagSet& flags) {
    const std::string typedServer = SW.URL;
    Status checked = settings::CheckSettings(
        [&flags](const settings::Setting& setting) { return optionField(flags, setting); });
    if (!checked) return checked;
    if (flags.Lookup("sw_server_url") && SW.URL != settings::Trimmed(typedServer)) {
        logging::Debugf("Using %s as the SolarWinds server's base URL", SW.URL);
    }
    return checkOtherOptions(flags);
}

void NoteUnusedProxyOption(const cli::FlagSet& flags) {
    const cli::Flag* proxy = flags.Lookup("proxy");
    if (!proxy || !proxy->Changed()) return;
    constexpr std::string_view kNote =
        "Note: --proxy is not used: requests take their proxy from HTTPS_PROXY, HTTP_PROXY and "
        "NO_PROXY";
    cli::WriteAll(STDERR_FILENO, std::string(kNote) + "\n");
    logging::Infof("%s", std::string(kNote));
}

Result<solarwinds::HttpsSettings> HttpsSettingsFromOptions() {
    return solarwinds::LoadHttpsSettings(trustedCertificateFile);
}

}  // namespace orvella::cmd
