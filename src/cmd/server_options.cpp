/*
 * Registers the server, proxy and certificate options and prepares their values before a request.
 * The setting table drives most of it: for each setting, the code looks up the option of that name
 * on the command at hand and passes over those the command lacks, so one set of functions serves
 * commands with different options. Values are first filled from the environment, then checked and
 * cleaned in place through the flags' bound variables. The set of names taken from the environment
 * links the two steps, letting an error message name the variable at fault.
 */
#include "cmd/server_options.h"

#include <optional>
#include <string>
#include <utility>

#include "cli/prompt.h"
#include "core/web_address.h"
#include "logging/log.h"
#include "platform/descriptors.h"
#include "platform/environment.h"
#include "platform/fd_output.h"
#include "settings/connection_settings.h"
#include "settings/setting_checks.h"
#include "settings/setting_table.h"

namespace orvella::cmd {
namespace {

// HTTP_PROXY wins when both are set. An empty variable counts as unset: with HTTP_PROXY empty and
// HTTPS_PROXY holding "p:3128" the result is "p:3128", and with neither it is empty.
std::string proxyFromEnvironment() {
    for (const char* name : {"HTTP_PROXY", "HTTPS_PROXY"}) {
        if (auto value = platform::NonEmptyEnvironmentValue(name)) return *value;
    }
    return {};
}

// How messages name an option: "'sw_password'", or "'sw_password' (from ORVELLA_SW_PASSWORD)".
std::string displayName(const cli::Flag& flag, const TakenFromEnvironment& taken) {
    std::string name = "'" + flag.Name() + "'";
    if (taken.contains(flag.Name())) {
        name += " (from " + std::string(EnvironmentVariableFor(flag.Name())) + ")";
    }
    return name;
}

// Where the command keeps a setting: its option's variable, when the command has the option.
std::optional<settings::SettingField> optionField(cli::FlagSet& flags,
                                                  const TakenFromEnvironment& taken,
                                                  const settings::Setting& setting) {
    // A null flag means this command does not offer the setting, which is normal and no error.
    // Otherwise the field carries the address of the bound variable, so that a check can rewrite
    // the value and the command sees the cleaned text.
    const cli::Flag* flag = flags.Lookup(setting.option);
    if (!flag) return std::nullopt;
    return settings::SettingField{displayName(*flag, taken), flag->TextTarget()};
}

// The options of no setting (the proxy, the certificate file) are still text a person typed.
Status checkOtherOptions(cli::FlagSet& flags, const TakenFromEnvironment& taken) {
    for (const cli::Flag* flag : flags.Sorted()) {
        // Options found in the setting table are left out because CheckSettings has dealt with
        // them; flags that are not text have no typed text to check.
        if (flag->GetKind() != cli::Flag::Kind::Text || settings::FindSetting(flag->Name()))
            continue;
        if (Status checked = settings::CheckUtf8(displayName(*flag, taken), flag->ValueText());
            !checked)
            return checked;
    }
    return {};
}

}  // namespace

// The flags are bound to the fields of `options`, which parsing, the environment and the checks
// write later, so `options` must outlive their use. Each option is registered before it is marked,
// as the marks refer to it by name.
void AddServerFlags(cli::Command& cmd, ServerOptions& options, bool required) {
    cli::FlagSet& flags = cmd.Flags();
    flags.StringVar(options.connection.URL, "sw_server_url", 'd', "", "SolarWinds Server URL");
    if (required) cmd.MarkFlagRequired("sw_server_url");
    cli::SetFlagAsNotEmpty(flags, "sw_server_url");
    cli::SetFlagAsTrimmed(flags, "sw_server_url");
    flags.StringVar(options.connection.Username, "sw_username", 'u', "", "SolarWinds Username");
    if (required) cmd.MarkFlagRequired("sw_username");
    cli::SetFlagAsNotEmpty(flags, "sw_username");
    flags.StringVar(options.connection.Password, "sw_password", 'p', "", "SolarWinds Password");
    if (required) cmd.MarkFlagRequired("sw_password");
}

void AddProxyAndCertificateFlags(cli::Command& cmd, ServerOptions& options) {
    // Shown in every help and usage text: never with the proxy's password.
    cmd.Flags().StringVar(options.proxy, "proxy", 'l', WithPasswordMasked(proxyFromEnvironment()),
                          "Http Proxy Address (Not Mandatory)");
    cli::SetFlagAsNotMandatory(cmd.Flags(), "proxy");
    cmd.Flags().StringVar(options.certificateFile, std::string(settings::kCertificateOption), 0, "",
                          "SolarWinds Trusted Certificate File (Not Mandatory)");
    cli::SetFlagAsNotMandatory(cmd.Flags(), settings::kCertificateOption);
}

std::string_view EnvironmentVariableFor(std::string_view name) {
    const settings::Setting* setting = settings::FindSetting(name);
    return setting ? setting->environmentVariable : std::string_view();
}

void MarkTrimmedOptions(cli::FlagSet& flags) {
    for (const settings::Setting& setting : settings::AllSettings()) {
        // Settings of shape AsTyped keep their blanks, which may be part of the value.
        if (setting.shape == settings::Shape::AsTyped || !flags.Lookup(setting.option)) continue;
        cli::SetFlagAsTrimmed(flags, setting.option);
    }
}

TakenFromEnvironment TakeValuesFromEnvironment(cli::FlagSet& flags) {
    TakenFromEnvironment taken;
    for (const settings::Setting& setting : settings::AllSettings()) {
        cli::Flag* flag = flags.Lookup(setting.option);
        // A value from the command line wins over the environment.
        if (!flag || flag->Changed()) continue;
        auto value = platform::NonEmptyEnvironmentValue(setting.environmentVariable);
        // A value the flag refuses is not recorded in `taken`, so messages will not attribute the
        // option's value to the variable.
        if (!value || !flag->Set(*value)) continue;
        taken.emplace(setting.option);
        // Logs the names and not the value, which may be a password.
        logging::Debugf("'%s' taken from %s", std::string(setting.option),
                        std::string(setting.environmentVariable));
    }
    return taken;
}

Status CheckOptionValues(cli::FlagSet& flags, const TakenFromEnvironment& taken) {
    const cli::Flag* server = flags.Lookup("sw_server_url");
    // Copied now, because CheckSettings may rewrite the flag's value and the comparison below
    // needs the text as it was typed.
    const std::string typedServer = server ? server->ValueText() : std::string();
    Status checked = settings::CheckSettings([&flags, &taken](const settings::Setting& setting) {
        return optionField(flags, taken, setting);
    });
    if (!checked) return checked;
    // Compared with the trimmed text so that losing blanks is not worth a log line: " abc " that
    // became "abc" is passed over, while any further change is logged.
    if (server && server->ValueText() != settings::Trimmed(typedServer)) {
        logging::Debugf("Using %s as the SolarWinds server's base URL", server->ValueText());
    }
    return checkOtherOptions(flags, taken);
}

void NoteUnusedProxyOption(const cli::FlagSet& flags) {
    const cli::Flag* proxy = flags.Lookup("proxy");
    // The default taken from the environment does not count as changed, so having HTTP_PROXY set
    // does not bring up the note by itself.
    if (!proxy || !proxy->Changed()) return;
    constexpr std::string_view kNote =
        "Note: --proxy is not used: requests take their proxy from HTTPS_PROXY, HTTP_PROXY and "
        "NO_PROXY";
    // Standard error keeps the note out of the command's result on standard output.
    platform::WriteAll(platform::kStandardError, std::string(kNote) + "\n");
    logging::Infof("%s", std::string(kNote));
}

}  // namespace orvella::cmd
