/*
 * Turns a failure's cause into one line of advice, and a log path into a line that points to it.
 * Both return the text without printing it, and an empty optional means there is nothing to show.
 */
#include "cmd/failure_hint.h"

#include <fmt/format.h>

#include "cmd/setting_checks.h"

namespace orvella::cmd {

std::optional<std::string> HintFor(const Error& error) {
    // Only the cause picks the hint, and the error's own text is never copied into it. Without a
    // default label, compilers can warn when a new Cause has no case here.
    switch (error.cause) {
        case Cause::None:
            return std::nullopt;
        case Cause::UntrustedCertificate:
            return "Hint: the SolarWinds server's certificate is not trusted on this machine; "
                   "export the server's certificate to a file and pass it with --sw_ca_cert "
                   "(or ORVELLA_SW_CA_CERT).";
        case Cause::AuthenticationRefused:
            return "Hint: the SolarWinds server refused the user name or password.";
        case Cause::ConnectionRefused:
            return fmt::format(
                "Hint: nothing answers at that host and port; the SolarWinds Information Service "
                "listens on port 17774, for example {}.",
                kServerUrlExample);
        case Cause::HostNotFound:
            return "Hint: the server name in the URL does not resolve; check its spelling and "
                   "this machine's DNS settings.";
        case Cause::ProxyRefused:
            return "Hint: the proxy refused the connection to the SolarWinds server; check "
                   "HTTPS_PROXY, HTTP_PROXY and NO_PROXY.";
        case Cause::TimedOut:
            // The limit comes from the error itself: 1 gives "1 second", 30 gives "30 seconds".
            return fmt::format(
                "Hint: the SolarWinds server did not answer within {} second{} "
                "(ORVELLA_SW_TIMEOUT sets the limit).",
                error.timeLimitSeconds, error.timeLimitSeconds == 1 ? "" : "s");
    }
    // Reached only when the cause holds a value outside the cases above.
    return std::nullopt;
}

std::optional<std::string> LogFileHint(std::string_view logFile) {
    if (logFile.empty()) return std::nullopt;
    return fmt::format("Details are in the log file {}", logFile);
}

}  // namespace orvella::cmd
