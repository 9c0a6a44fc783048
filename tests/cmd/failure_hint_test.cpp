// The hint lines after a failure: each known cause in plain words, and the log file's line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/failure_hint.h"

namespace orvella::cmd {
namespace {

TEST(FailureHint, SaysWhatToDoForEveryKnownCauseAndNothingOtherwise) {
    const std::pair<Error, std::string> cases[] = {
        {{"x", Cause::UntrustedCertificate},
         "Hint: the SolarWinds server's certificate is not trusted on this machine; export the "
         "server's certificate to a file and pass it with --sw_ca_cert (or ORVELLA_SW_CA_CERT)."},
        {{"x", Cause::AuthenticationRefused},
         "Hint: the SolarWinds server refused the user name or password."},
        {{"x", Cause::ConnectionRefused},
         "Hint: nothing answers at that host and port; the SolarWinds Information Service "
         "listens on port 17774, for example https://orion.example.net:17774."},
        {{"x", Cause::HostNotFound},
         "Hint: the server name in the URL does not resolve; check its spelling and this "
         "machine's DNS settings."},
        {{"x", Cause::ProxyRefused},
         "Hint: the proxy refused the connection to the SolarWinds server; check HTTPS_PROXY, "
         "HTTP_PROXY and NO_PROXY."},
        {{"x", Cause::TimedOut, 45},
         "Hint: the SolarWinds server did not answer within 45 seconds (ORVELLA_SW_TIMEOUT sets "
         "the limit)."},
    };
    for (const auto& [error, hint] : cases) EXPECT_EQ(HintFor(error), hint);
    EXPECT_EQ(HintFor(Error{"x", Cause::TimedOut, 1}),
              "Hint: the SolarWinds server did not answer within 1 second (ORVELLA_SW_TIMEOUT sets "
              "the limit).");
    EXPECT_EQ(HintFor(Error{"Error parsing response from SolarWinds server"}), std::nullopt);

    EXPECT_EQ(LogFileHint("/home/ann/.local/state/orvella-solarwinds-setup/tool.log"),
              "Details are in the log file /home/ann/.local/state/orvella-solarwinds-setup/"
              "tool.log");
    EXPECT_EQ(LogFileHint(""), std::nullopt) << "the log goes to a stream";
}

}  // namespace
}  // namespace orvella::cmd
