// The cause a failed operation carries beside its fixed sentence, for each way the server or the
// network fails, against the stand-in server and real sockets.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "connect_proxy.h"
#include "solarwinds/certificate_file.h"
#include "support/files.h"
#include "swis_fixture.h"

namespace orvella::solarwinds {
namespace {

using namespace std::chrono_literals;

// The two sentences split the cases below: no usable answer arrived, or one arrived and was
// refused. The cause tells apart what shares a sentence.
constexpr const char* kUnreachable = "Cannot reach SolarWinds server (during alert fetch)";
constexpr const char* kInvalid =
    "SolarWinds server returned an invalid response (during alert fetch)";

class FailureCauseTest : public SwisServerTest {
  protected:
    // The proxy variables are held unset in both spellings, so that the settings of the machine
    // running the tests cannot send a request through some other proxy. The cases that need a
    // proxy set HTTPS_PROXY for themselves.
    ScopedEnvironment httpsUpper_{"HTTPS_PROXY", std::nullopt};
    ScopedEnvironment httpsLower_{"https_proxy", std::nullopt};
    ScopedEnvironment noUpper_{"NO_PROXY", std::nullopt};
    ScopedEnvironment noLower_{"no_proxy", std::nullopt};
};

struct CauseCase {
    const char* name;
    // Sets up the failure and makes the request in one go. It runs only when the loop reaches the
    // case, so a fault added inside it cannot reach an earlier case.
    std::function<Result<GetAlertsResponse>()> run;
    const char* text;
    Cause cause;
};

TEST_F(FailureCauseTest, EachFailureNamesItsCauseAndKeepsItsSentence) {
    HttpsSettings noFile;  // the system store, which does not know the server's certificate
    noFile.retryLimit = 0;
    HttpsTransport systemStore(noFile);
    testing::SwisServerProcess stopped(ServerOptions(0));
    // The port is noted before the server stops. It then serves as an address where nothing
    // listens, both as a server and as a proxy.
    const std::string port = std::to_string(stopped.port());
    stopped.stop();
    const std::string closedPort = "https://127.0.0.1:" + port;
    const std::string closedByName = "https://vm:" + port;  // "vm" resolves to 127.0.0.1 here
    testing::ConnectProxy proxy;
    testing::SwisServerProcess plain(ServerOptions(0, true));
    // Two transports with the same settings, because what was accepted earlier decides the cause
    // of a 403. Sharing one would let the success in one case change the result of the other.
    HttpsTransport neverAccepted(trusting());
    HttpsTransport accepted(trusting());

    // Keeps the right account and changes only the address, so a failure cannot come from the
    // credentials.
    auto at = [](std::string url, Transport* transport = nullptr) {
        SolarWindsServer account = admin();
        account.URL = std::move(url);
        return client(std::move(account), transport);
    };
    // The functions refer to the servers, the proxy and the transports above, which therefore have
    // to live until the loop has finished.
    const std::vector<CauseCase> cases{
        {"untrusted certificate", [&] { return client(&systemStore).GetAlerts(); }, kUnreachable,
         Cause::UntrustedCertificate},
        {"wrong password",
         [&] {
             SolarWindsServer account = admin();
             account.Password = "wrong";
             return client(account).GetAlerts();
         },
         kInvalid, Cause::AuthenticationRefused},
        // Whether the user lacks a right or the password is wrong, a 403 alone does not tell; an
        // earlier request with the same credentials that succeeded does.
        {"403 before any request was accepted",
         [&] {
             server().addFault({{"op", "query"}, {"status", 403}, {"times", 1}});
             return client(&neverAccepted).GetAlerts();
         },
         kInvalid, Cause::Forbidden},
        {"403 after the same credentials were accepted",
         [&] {
             // This request must succeed first; the fault is added after it and so hits the second
             // one. The two requests come from separate clients, so it is the shared transport
             // that links them.
             EXPECT_TRUE(client(&accepted).GetAlerts());
             server().addFault({{"op", "query"}, {"status", 403}, {"times", 1}});
             return client(&accepted).GetAlerts();
         },
         kInvalid, Cause::AccessDenied},
        {"a web page where JSON was expected",
         [&] {
             // The page begins with spaces, and must be recognised as a web page all the same.
             server().addFault({{"op", "query"},
                                {"status", 200},
                                {"body", "  <!DOCTYPE html><html></html>"},
                                {"content_type", "text/html"},
                                {"times", 1}});
             return client().GetAlerts();
         },
         kInvalid, Cause::WebPage},
        {"a redirect",
         [&] {
             server().addFault({{"op", "query"}, {"status", 302}, {"body", ""}, {"times", 1}});
             return client().GetAlerts();
         },
         kInvalid, Cause::Redirected},
        {"a server URL holding the service's path",
         [&] {
             // The service path is added to whatever the URL holds, so here it would occur twice.
             // This mistake has its own cause, apart from the one for any other wrong path in the
             // next case.
             return at(server().baseUrl() + "/SolarWinds/InformationService/v3/Json/Query/")
                 .GetAlerts();
         },
         kInvalid, Cause::ServicePathInUrl},
        {"404 answer: not the service's address",
         [&] { return at(server().baseUrl() + "/orion").GetAlerts(); }, kInvalid,
         Cause::NotInformationService},
        {"plain HTTP to the HTTPS port",
         [&] { return at("http://127.0.0.1:" + std::to_string(server().port())).GetAlerts(); },
         kUnreachable, Cause::PlainHttpToHttpsPort},
        {"HTTPS to a plain HTTP port",
         [&] { return at("https://127.0.0.1:" + std::to_string(plain.port())).GetAlerts(); },
         kUnreachable, Cause::HttpsToPlainHttpPort},
        {"closed port", [&] { return at(closedPort).GetAlerts(); }, kUnreachable,
         Cause::ConnectionRefused},
        {"unknown name", [&] { return at("https://nonexistent.invalid:17774").GetAlerts(); },
         kUnreachable, Cause::HostNotFound},
        {"proxy refuses the tunnel",
         [&] {
             // Lives until the request has returned, then ends with the case, so the cases after
             // it run without the proxy.
             ScopedEnvironment https("HTTPS_PROXY", proxy.url());  // answers 502 to a closed port
             return at(closedByName).GetAlerts();
         },
         kUnreachable, Cause::ProxyRefused},
        {"proxy not listening",
         [&] {
             // The closed port is now the proxy itself. The cause is the same as when a running
             // proxy answers 502.
             ScopedEnvironment https("HTTPS_PROXY", "http://127.0.0.1:" + port);
             return at(closedByName).GetAlerts();
         },
         kUnreachable, Cause::ProxyRefused},
        {"500 answer",
         [&] {
             server().addFault({{"op", "query"}, {"status", 500}, {"times", 1}});
             return client().GetAlerts();
         },
         kInvalid, Cause::ServerFailed},
        {"dropped connection",
         [&] {
             // Dropped twice, so that a repeated request would fail as well. Nothing tells why the
             // connection ended, so the cause stays None while the sentence is still given.
             server().addFault({{"op", "query"}, {"drop", true}, {"times", 2}});
             return client().GetAlerts();
         },
         kUnreachable, Cause::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the previous case may have left over, such as the second of two drops.
        server().clearFaults();
        auto result = c.run();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text, c.text);
        EXPECT_EQ(result.error().cause, c.cause);
        // Only these three causes carry a service address, and for all others it must be empty. It
        // has no path, even in the case whose URL held one.
        const bool namesAddress = c.cause == Cause::WebPage || c.cause == Cause::Redirected ||
                                  c.cause == Cause::ServicePathInUrl;
        EXPECT_EQ(result.error().serviceAddress, namesAddress ? "https://127.0.0.1:17774" : "");
    }
    // Also shows that the case with the proxy not listening, and the cases without a proxy, did
    // not pass through this one.
    EXPECT_EQ(proxy.requestLines().size(), 1u);  // the one CONNECT it refused
}

TEST_F(FailureCauseTest, AnAnswerThatFailsTheRequestCarriesItsStatus) {
    server().addFault({{"op", "query"}, {"status", 503}, {"times", 1}});
    auto failed = client().GetAlerts();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().cause, Cause::ServerFailed);
    // 500 and 503 share the cause ServerFailed, so the number is what still tells them apart.
    EXPECT_EQ(failed.error().httpStatus, 503);
}

// A certificate file that holds another server's certificate: the failure carries the file's
// fingerprints beside the one presented, so that the hint can tell them apart.
TEST_F(FailureCauseTest, UntrustedWithAGivenFileCarriesTheFilesFingerprints) {
    testing::SwisServerProcess other(ServerOptions(0));
    HttpsSettings otherFile = trusting();
    otherFile.trustedCertificateFile = other.caCertFile();
    HttpsTransport wrongFile(otherFile);
    auto failed = client(&wrongFile).GetAlerts();
    ASSERT_FALSE(failed);
    ASSERT_EQ(failed.error().cause, Cause::UntrustedCertificate);
    ASSERT_TRUE(failed.error().certificate);
    ASSERT_EQ(failed.error().givenCertificates.size(), 1u);
    // Equal lengths show that both fingerprints are written in the same form. Without that, the
    // inequality below could hold merely because of the notation.
    EXPECT_EQ(failed.error().givenCertificates[0].size(),
              failed.error().certificate->sha256.size());
    EXPECT_NE(failed.error().givenCertificates[0], failed.error().certificate->sha256);
    // The counterpart of the inequality above: read from the right file, the fingerprint equals
    // the presented one, so the two can be compared directly.
    EXPECT_EQ(CertificateFileFingerprints(server().caCertFile()),
              std::vector<std::string>{failed.error().certificate->sha256})
        << "the server's own file gives the fingerprint it presented";

    HttpsSettings noFile = trusting();
    noFile.trustedCertificateFile.clear();
    HttpsTransport systemStore(noFile);
    auto untrusted = client(&systemStore).GetAlerts();
    ASSERT_FALSE(untrusted);
    // With no file given the list is empty, which sets this failure apart from one where a file
    // was given but did not match.
    EXPECT_TRUE(untrusted.error().givenCertificates.empty());
}

// The certificate an untrusted server presented is the server's own, whole: trusting exactly it
// makes the next request go through, and trusting it opens no other server.
TEST_F(FailureCauseTest, UntrustedCertificateIsCapturedAndCanBeTrustedAlone) {
    HttpsSettings systemStore;
    systemStore.retryLimit = 0;
    HttpsTransport untrusting(systemStore);
    auto refused = client(&untrusting).GetAlerts();
    ASSERT_FALSE(refused);
    ASSERT_EQ(refused.error().cause, Cause::UntrustedCertificate);
    ASSERT_TRUE(refused.error().certificate);
    const PeerCertificate& seen = *refused.error().certificate;
    // Compared with the whole file, so the captured text can be used as it is and nothing is cut
    // off or added.
    EXPECT_EQ(seen.pem, testing::ReadFile(server().caCertFile()));
    // 32 bytes of two hex digits each with a separator between them: 32 * 3 - 1 = 95 characters.
    EXPECT_EQ(seen.sha256.size(), 32u * 3 - 1) << seen.sha256;
    EXPECT_NE(seen.subject.find("CN="), std::string::npos) << seen.subject;

    // A copy of the refusing settings in which only the trusted certificate differs, so the
    // success below can come from nothing else.
    HttpsSettings pinned = systemStore;
    pinned.trustedCertificatePem = seen.pem;
    HttpsTransport trustingIt(pinned);
    EXPECT_TRUE(client(&trustingIt).GetAlerts());

    testing::SwisServerProcess other(ServerOptions(0));
    SolarWindsServer otherServer = admin();
    otherServer.URL = other.baseUrl();
    // The same transport now meets a server with another certificate and must refuse it. The
    // failure must carry that server's fingerprint, not the pinned one.
    auto notTrusted = client(otherServer, &trustingIt).GetAlerts();
    ASSERT_FALSE(notTrusted);
    EXPECT_EQ(notTrusted.error().cause, Cause::UntrustedCertificate);
    ASSERT_TRUE(notTrusted.error().certificate);
    EXPECT_NE(notTrusted.error().certificate->sha256, seen.sha256);
}

TEST_F(FailureCauseTest, TimeoutCarriesTheLimitThatRanOut) {
    HttpsSettings settings = trusting();
    settings.exchangeTimeLimit = 1s;
    HttpsTransport quick(settings);
    // The answer is held back for 3 seconds, well past the limit of 1 second, and only for this
    // one creation.
    server().addFault({{"op", "create:Orion.Actions"}, {"delay_ms", 3000}, {"times", 1}});
    auto slow = client(&quick).CreateAction("Send to Orvella - Trigger");
    ASSERT_FALSE(slow);
    EXPECT_EQ(slow.error().text, "Cannot reach SolarWinds server (during action creation)");
    EXPECT_EQ(slow.error().cause, Cause::TimedOut);
    // The limit that was set is reported, not the time that passed.
    EXPECT_EQ(slow.error().timeLimitSeconds, 1);
}

TEST(ErrorValue, EqualityIsTheSentenceAlone) {
    // The left error also has a cause and a time limit, and both are ignored. The next line shows
    // that the text must match as a whole, not just at its beginning.
    EXPECT_EQ((Error{"Cannot reach", Cause::TimedOut, 5}), Error{"Cannot reach"});
    EXPECT_NE(Error{"Cannot reach"}, Error{"Cannot reach SolarWinds server"});
}

}  // namespace
}  // namespace orvella::solarwinds
