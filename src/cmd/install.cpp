#include "cmd/install.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "cli/fd_output.h"
#include "cli/prompt.h"
#include "cmd/root.h"
#include "installer/workflows.h"
#include "logging/log.h"
#include "solarwinds/client.h"
#include "solarwinds/https_settings.h"

namespace orvella::cmd {
namespace {

using solarwinds::SW;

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

void addServerFlags(cli::Command& cmd) {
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

void initInstallFlags(cli::Command& cmd) {
    addServerFlags(cmd);
    cli::FlagSet& flags = cmd.Flags();
    flags.StringVar(SW.APIToken, "ov_api_token", 't', "", "Orvella API Token");
    cmd.MarkFlagRequired("ov_api_token");
    cli::SetFlagAsNotEmpty(flags, "ov_api_token");
    flags.StringVar(SW.AppKey, "ov_app_key", 'k', "", "Orvella App Key");
    cmd.MarkFlagRequired("ov_app_key");
    cli::SetFlagAsNotEmpty(flags, "ov_app_key");
    flags.StringVar(SW.OrvellaApiUrl, "ov_api_url", 'b', ORVELLA_DEFAULT_API_URL,
                    "Orvella API URL");
}

void initUninstallFlags(cli::Command& cmd) {
    addServerFlags(cmd);
}

// The certificate file that the SolarWinds server's chain must verify against; never asked for.
void initCertificateFlag(cli::Command& cmd) {
    cmd.Flags().StringVar(SWCaCert, "sw_ca_cert", 0, "",
                          "SolarWinds Trusted Certificate File (Not Mandatory)");
    cli::SetFlagAsNotMandatory(cmd.Flags(), "sw_ca_cert");
}

void applyCertificateFile() {
    if (!SWCaCert.empty()) solarwinds::SetTrustedCertificateFile(SWCaCert);
}

void reportOutcome(const Status& outcome, const std::string& failure, const std::string& success) {
    if (!outcome) {
        cli::WriteAll(STDOUT_FILENO, failure + ":\r\n" + outcome.error().text);
        logging::Errorf(failure + ":\r\n%s", outcome.error().text);
        ReportFailure();
        return;
    }
    cli::WriteAll(STDOUT_FILENO, success + "\r\n");
    logging::Infof(success);
}

void runInstall(cli::Command&, const cli::Args&) {
    applyCertificateFile();
    reportOutcome(installer::Install(), "Error Installing Orvella Integration",
                  "Orvella SolarWinds integration installed");
}

void runUninstall(cli::Command&, const cli::Args&) {
    logging::Infof("Uninstalling Orvella SolarWinds integration...");
    applyCertificateFile();
    reportOutcome(installer::Uninstall(), "Error Uninstalling Orvella Integration",
                  "Orvella SolarWinds integration uninstalled");
}

}  // namespace

void InitProxyFlags(cli::Command& cmd) {
    cmd.Flags().StringVar(SW.Proxy, "proxy", 'l', proxyDefault(),
                          "Http Proxy Address (Not Mandatory)");
    cli::SetFlagAsNotMandatory(cmd.Flags(), "proxy");
}

cli::Command& InstallCommand() {
    static cli::Command install("install", "Install Orvella SolarWinds Integration");
    static bool built = false;
    if (!built) {
        built = true;
        install.Run = runInstall;
        initInstallFlags(install);
        InitProxyFlags(install);
        initCertificateFlag(install);
    }
    return install;
}

cli::Command& UninstallCommand() {
    static cli::Command uninstall("uninstall", "Uninstall Orvella SolarWinds Integration");
    static bool built = false;
    if (!built) {
        built = true;
        uninstall.Run = runUninstall;
        initUninstallFlags(uninstall);
        InitProxyFlags(uninstall);
        initCertificateFlag(uninstall);
    }
    return uninstall;
}

}  // namespace orvella::cmd
