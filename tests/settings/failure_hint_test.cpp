// The hint lines after a failure: each known cause in plain words, worded for the face that shows
// it, the certificate line, and the log file's line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/failure_hint.h"

namespace orvella::settings {
namespace {

Error withStatus(Cause cause, long status) {
    Error error{"x", cause};
    error.httpStatus = status;
    return error;
}

Error untrustedWithCertificate() {
    Error error{"x", Cause::UntrustedCertificate};
    error.certificate = PeerCertificate{"AB:CD", "CN=SolarWinds-Orion", "-----BEGIN..."};
    return error;
}

Error withServiceAddress(Cause cause) {
    Error error{"x", cause};
    error.serviceAddress = "https://orion.corp:17774";
    return error;
}

constexpr const char* kServerFingerprint =
    "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:"
    "67:89";
constexpr const char* kOtherFingerprint =
    "11:22:33:44:55:66:77:88:99:00:11:22:33:44:55:66:77:88:99:00:11:22:33:44:55:66:77:88:99:00:"
    "11:22";

// The server presented `kServerFingerprint`; the file given holds `given`.
Error untrustedWithGivenFile(std::vector<std::string> given) {
    Error error{"x", Cause::UntrustedCertificate};
    error.certificate = PeerCertificate{kServerFingerprint, "CN=SolarWinds-Orion", "-----BEGIN..."};
    error.givenCertificates = std::move(given);
    return error;
}

TEST(FailureHint, SaysWhatToDoForEveryKnownCauseOnTheCommandLine) {
    const std::pair<Error, std::string> cases[] = {
        {{"x", Cause::UntrustedCertificate},
         "Hint: the SolarWinds server's certificate is not trusted on this machine; export the "
         "certificate to a PEM file and pass it with --sw_ca_cert (or ORVELLA_SW_CA_CERT)."},
        {untrustedWithCertificate(),
         "Hint: the SolarWinds server's certificate is not trusted on this machine; compare its "
         "fingerprint below with the one the server shows, then export it to a PEM file and "
         "pass it with --sw_ca_cert (or ORVELLA_SW_CA_CERT)."},
        {withStatus(Cause::AuthenticationRefused, 401),
         "Hint: the SolarWinds server refused the user name or password."},
        {withStatus(Cause::AccessDenied, 403),
         "Hint: the SolarWinds server accepted the user but refused the request: the user lacks "
         "the right to manage alerts."},
        {withStatus(Cause::Forbidden, 403),
         "Hint: the SolarWinds server refused the request (403 Forbidden): the user name or "
         "password may be wrong, or the user may lack the right to manage alerts."},
        {withServiceAddress(Cause::WebPage),
         "Hint: this address answers as a web page, not as the SolarWinds Information Service; "
         "use https://orion.corp:17774 in the server URL (--sw_server_url)."},
        {withServiceAddress(Cause::Redirected),
         "Hint: this address answers with a redirect, as a web site does, not as the SolarWinds "
         "Information Service; use https://orion.corp:17774 in the server URL (--sw_server_url)."},
        {withServiceAddress(Cause::ServicePathInUrl),
         "Hint: the server URL (--sw_server_url) holds the service's own path (.../Query); give "
         "the server's address alone, such as https://orion.corp:17774."},
        {{"x", Cause::WebPage},
         "Hint: this address answers as a web page, not as the SolarWinds Information Service; "
         "use https://orion.example.net:17774 in the server URL (--sw_server_url)."},
        {untrustedWithGivenFile({kOtherFingerprint}),
         "Hint: the certificate file given (--sw_ca_cert or ORVELLA_SW_CA_CERT) does not hold "
         "the SolarWinds server's certificate: the server's is SHA-256 AB:CD:EF:01:23:45:67:89..., "
         "the file holds SHA-256 11:22:33:44:55:66:77:88...; export the server's certificate to "
         "a PEM file and give that one."},
        // The file holds it, so something else failed the check: the usual advice.
        {untrustedWithGivenFile({kOtherFingerprint, kServerFingerprint}),
         "Hint: the SolarWinds server's certificate is not trusted on this machine; compare its "
         "fingerprint below with the one the server shows, then export it to a PEM file and "
         "pass it with --sw_ca_cert (or ORVELLA_SW_CA_CERT)."},
        {withStatus(Cause::NotInformationService, 404),
         "Hint: the server URL (--sw_server_url) is not the address of the SolarWinds "
         "Information Service (the server answered 404 Not Found); it has the form "
         "https://orion.example.net:17774."},
        {withStatus(Cause::ServerFailed, 503),
         "Hint: the SolarWinds server failed on the request (HTTP status 503); its own logs say "
         "why."},
        {{"x", Cause::PlainHttpToHttpsPort},
         "Hint: the server at that port speaks HTTPS; use https:// in the server URL "
         "(--sw_server_url)."},
        {{"x", Cause::HttpsToPlainHttpPort},
         "Hint: the server at that port speaks plain HTTP, not HTTPS; check the port in the "
         "server URL (--sw_server_url) (the SolarWinds Information Service listens on 17774)."},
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
        {{"x", Cause::TimedOut, 1},
         "Hint: the SolarWinds server did not answer within 1 second (ORVELLA_SW_TIMEOUT sets "
         "the limit)."},
    };
    for (const auto& [error, hint] : cases) {
        EXPECT_EQ(HintFor(error, Face::CommandLine), hint);
    }
    EXPECT_EQ(HintFor(Error{"Error parsing response from SolarWinds server"}, Face::CommandLine),
              std::nullopt);
}

// The window has no options and no environment a person sets: its hints name its fields and its
// button, and never an option.
TEST(FailureHint, TheWindowsHintsNameItsOwnControls) {
    const std::pair<Error, std::string> cases[] = {
        {{"x", Cause::UntrustedCertificate},
         "Hint: the SolarWinds server's certificate is not trusted on this machine."},
        {untrustedWithCertificate(),
         "Hint: this machine does not trust the server's certificate; compare its fingerprint "
         "with the server's."},
        {withStatus(Cause::NotInformationService, 404),
         "Hint: 'SolarWinds Server REST API URL' is not the address of the SolarWinds "
         "Information Service (the server answered 404 Not Found); it has the form "
         "https://orion.example.net:17774."},
        {{"x", Cause::PlainHttpToHttpsPort},
         "Hint: the server at that port speaks HTTPS; use https:// in 'SolarWinds Server REST "
         "API URL'."},
        {{"x", Cause::TimedOut, 30},
         "Hint: the SolarWinds server did not answer within 30 seconds."},
        {withServiceAddress(Cause::WebPage),
         "Hint: this address answers as a web page, not as the SolarWinds Information Service; "
         "use https://orion.corp:17774 in 'SolarWinds Server REST API URL'."},
        {untrustedWithGivenFile({kOtherFingerprint}),
         "Hint: this machine does not trust the server's certificate; compare its fingerprint "
         "with the server's."},
    };
    for (const auto& [error, hint] : cases) EXPECT_EQ(HintFor(error, Face::Window), hint);
    for (Cause cause :
         {Cause::UntrustedCertificate, Cause::AuthenticationRefused, Cause::AccessDenied,
          Cause::Forbidden, Cause::WebPage, Cause::Redirected, Cause::ServicePathInUrl,
          Cause::NotInformationService, Cause::ServerFailed, Cause::PlainHttpToHttpsPort,
          Cause::HttpsToPlainHttpPort, Cause::ConnectionRefused, Cause::HostNotFound,
          Cause::ProxyRefused, Cause::TimedOut}) {
        auto hint = HintFor(Error{"x", cause, 30}, Face::Window);
        ASSERT_TRUE(hint);
        EXPECT_EQ(hint->find("--"), std::string::npos) << *hint;
        EXPECT_EQ(hint->find("ORVELLA_"), std::string::npos) << *hint;
    }
}

TEST(FailureHint, CertificateLineShowsFingerprintAndSubjectOfAnUntrustedCertificateOnly) {
    EXPECT_EQ(CertificateLine(untrustedWithCertificate()),
              "Server certificate: SHA-256 AB:CD, subject CN=SolarWinds-Orion");
    EXPECT_EQ(CertificateLine(Error{"x", Cause::UntrustedCertificate}), std::nullopt);
    Error refused = untrustedWithCertificate();
    refused.cause = Cause::AuthenticationRefused;
    EXPECT_EQ(CertificateLine(refused), std::nullopt);
}

TEST(FailureHint, LogFileLineNamesTheFileActuallyWritten) {
    EXPECT_EQ(LogFileHint("/home/ann/.local/state/orvella-solarwinds-setup/tool.log"),
              "Details are in the log file /home/ann/.local/state/orvella-solarwinds-setup/"
              "tool.log");
    EXPECT_EQ(LogFileHint(""), std::nullopt) << "the log goes to a stream";
}

}  // namespace
}  // namespace orvella::settings
