// What the real program leaves behind when a run fails or is cut short, against the stand-in
// server: the hint that names the HTTP cause, the certificate an untrusted server presented, the
// failure's line ended where standard output and standard error meet, and the log's outcome,
// summary and interruption lines when standard output is closed early or a signal ends the run.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "program_under_test.h"
#include "support/files.h"
#include "support/pty_process.h"
#include "support/swis_server_process.h"

namespace orvella {
namespace {

namespace fs = std::filesystem;
using testing::PtyOptions;
using testing::PtyProcess;
using testing::SwisServerProcess;

const std::string kUninstallFailed = "Error Uninstalling Orvella Integration:\r\n";
const std::string kInstallFailed = "Error Installing Orvella Integration:\r\n";

std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

// The program copied into a folder of its own, so that its log file is its alone.
class FailureOutput : public ::testing::Test {
  protected:
    FailureOutput() : server_({.alerts = 4, .extraArgs = {}}) {
        fs::copy_file(kProgram, program_);
        fs::permissions(program_, fs::perms(0755));
    }

    PtyOptions environment(std::vector<std::string> extra = {}, bool trusted = true) const {
        PtyOptions options{.env = std::move(extra),
                           .unsetEnv = {"HTTP_PROXY", "HTTPS_PROXY", "http_proxy", "https_proxy",
                                        "NO_PROXY", "no_proxy", "ORVELLA_SW_CA_CERT",
                                        "ORVELLA_SW_TIMEOUT", "ORVELLA_SW_RETRIES"},
                           .separateStderr = true,
                           .watchdog = kLimit};
        if (trusted) options.env.push_back("ORVELLA_SW_CA_CERT=" + server_.caCertFile());
        return options;
    }

    std::vector<std::string> uninstallAt(const std::string& url,
                                         const std::string& user = "admin") const {
        return {"uninstall", "-d", url, "-u", user, "-p", server_.adminPassword()};
    }

    std::string install() const {
        return program_.string() + " install -d " + server_.baseUrl() + " -u " +
               server_.adminUser() + " -p " + server_.adminPassword() + " -t token -k key";
    }

    // Runs `command` in a shell; what it wrote to the terminal.
    std::string shell(const std::string& command, std::vector<std::string> env = {}) const {
        PtyProcess p("/bin/sh", {"-c", command}, environment(std::move(env)));
        EXPECT_TRUE(p.Wait(kLimit).exited) << p.Output();
        return p.Output();
    }

    std::string log() const { return testing::ReadFile(folder_.path() / "tool.log"); }

    SwisServerProcess server_;
    testing::TempFolder folder_;
    fs::path program_ = folder_.path() / "tool.bin";
};

struct HintCase {
    const char* label;
    std::vector<std::string> args;
    std::string hint;
    nlohmann::json fault = nullptr;  // added for this case alone
};

// Each HTTP cause gets its own hint under the unchanged failure text. A 403 says the user lacks a
// right only after the same credentials were accepted (the read-only user's alert query): at the
// first request it may as well be a wrong password. A web page, a redirect or a URL holding the
// service's path name the address to use instead.
TEST_F(FailureOutput, TheHintNamesTheHttpCause) {
    const std::string port = std::to_string(server_.port());
    const std::string service = "https://127.0.0.1:17774";
    const nlohmann::json webPage = {{"op", "*"},
                                    {"status", 200},
                                    {"body", "\n<!DOCTYPE html><html><title>Login</title></html>"},
                                    {"content_type", "text/html"},
                                    {"times", 1}};
    const HintCase cases[] = {
        {"403 at once",
         uninstallAt(server_.baseUrl()),
         "Hint: the SolarWinds server refused the request (403 Forbidden): the user name or "
         "password may be wrong, or the user may lack the right to manage alerts.\n",
         {{"op", "query"}, {"status", 403}, {"times", 1}}},
        {"403 after an accepted request",
         {"install", "-d", server_.baseUrl(), "-u", "reader", "-p", "reader-secret", "-t", "t",
          "-k", "k"},
         "Hint: the SolarWinds server accepted the user but refused the request: the user lacks "
         "the right to manage alerts.\n"},
        {"web page", uninstallAt(server_.baseUrl()),
         "Hint: this address answers as a web page, not as the SolarWinds Information Service; "
         "use " +
             service + " in the server URL (--sw_server_url).\n",
         webPage},
        {"redirect",
         uninstallAt(server_.baseUrl()),
         "Hint: this address answers with a redirect, as a web site does, not as the SolarWinds "
         "Information Service; use " +
             service + " in the server URL (--sw_server_url).\n",
         {{"op", "*"}, {"status", 302}, {"body", ""}, {"times", 1}}},
        {"service path",
         uninstallAt(server_.baseUrl() + "/SolarWinds/InformationService/v3/Json/Query"),
         "Hint: the server URL (--sw_server_url) holds the service's own path (.../Query); give "
         "the server's address alone, such as " +
             service + ".\n"},
        {"401",
         {"uninstall", "-d", server_.baseUrl(), "-u", "admin", "-p", "wrong"},
         "Hint: the SolarWinds server refused the user name or password.\n"},
        {"404", uninstallAt(server_.baseUrl() + "/orion"),
         "Hint: the server URL (--sw_server_url) is not the address of the SolarWinds "
         "Information Service (the server answered 404 Not Found); it has the form "
         "https://orion.example.net:17774.\n"},
        {"plain HTTP to the HTTPS port", uninstallAt("http://127.0.0.1:" + port),
         "Hint: the server at that port speaks HTTPS; use https:// in the server URL "
         "(--sw_server_url).\n"},
    };
    for (const auto& c : cases) {
        server_.clearFaults();
        if (!c.fault.is_null()) server_.addFault(c.fault);
        PtyProcess p(program_.string(), c.args, environment({"ORVELLA_SW_RETRIES=0"}));
        EXPECT_TRUE(p.Wait(kLimit).Exited(1)) << c.label;
        EXPECT_TRUE(
            p.Output().starts_with(c.args[0] == "install" ? kInstallFailed : kUninstallFailed))
            << c.label << p.Output();
        EXPECT_TRUE(p.Stderr().starts_with(c.hint)) << c.label << "\n" << p.Stderr();
    }
    server_.addFault({{"op", "query"}, {"status", 502}, {"times", 3}});
    PtyProcess failed(program_.string(), uninstallAt(server_.baseUrl()),
                      environment({"ORVELLA_SW_RETRIES=0"}));
    EXPECT_TRUE(failed.Wait(kLimit).Exited(1));
    EXPECT_TRUE(failed.Stderr().starts_with(
        "Hint: the SolarWinds server failed on the request (HTTP status 502); its own logs say "
        "why.\n"))
        << failed.Stderr();
}

// A certificate file given that holds another certificate (another server's): the hint says so
// and shows the beginnings of both fingerprints, instead of telling to pass a file.
TEST_F(FailureOutput, AGivenCertificateFileWithoutTheServersCertificateIsNamed) {
    SwisServerProcess other({.alerts = 0, .extraArgs = {}});
    PtyProcess p(program_.string(),
                 {"uninstall", "-d", server_.baseUrl(), "-u", "admin", "-p",
                  server_.adminPassword(), "--sw_ca_cert", other.caCertFile()},
                 environment({"ORVELLA_SW_RETRIES=0"}, false));
    EXPECT_TRUE(p.Wait(kLimit).Exited(1));
    EXPECT_EQ(p.Output(),
              kUninstallFailed + "Cannot reach SolarWinds server (during action fetch)");
    auto fingerprintStart = [this](const std::string& file) {
        std::string text = shell("openssl x509 -noout -fingerprint -sha256 -in " + quoted(file));
        EXPECT_NE(text.find('='), std::string::npos) << text;
        return text.substr(text.find('=') + 1, 23) + "...";
    };
    EXPECT_TRUE(p.Stderr().starts_with(
        "Hint: the certificate file given (--sw_ca_cert or ORVELLA_SW_CA_CERT) does not hold the "
        "SolarWinds server's certificate: the server's is SHA-256 " +
        fingerprintStart(server_.caCertFile()) + ", the file holds SHA-256 " +
        fingerprintStart(other.caCertFile()) +
        "; export the server's certificate to a PEM file and give that one.\nServer "
        "certificate: SHA-256 "))
        << p.Stderr();
}

// The fingerprint shown is the one openssl gives for the server's certificate file.
TEST_F(FailureOutput, AnUntrustedCertificateIsShownByFingerprintAndSubject) {
    PtyProcess p(program_.string(), uninstallAt(server_.baseUrl()), environment({}, false));
    EXPECT_TRUE(p.Wait(kLimit).Exited(1));
    EXPECT_EQ(p.Output(),
              kUninstallFailed + "Cannot reach SolarWinds server (during action fetch)");
    std::string fingerprint =
        shell("openssl x509 -noout -fingerprint -sha256 -in " + quoted(server_.caCertFile()));
    ASSERT_NE(fingerprint.find('='), std::string::npos) << fingerprint;
    fingerprint = fingerprint.substr(fingerprint.find('=') + 1, 95);
    const std::string errors = p.Stderr();
    EXPECT_TRUE(errors.starts_with(
        "Hint: the SolarWinds server's certificate is not trusted on this machine; compare its "
        "fingerprint below with the one the server shows, then export it to a PEM file and pass "
        "it with --sw_ca_cert (or ORVELLA_SW_CA_CERT).\n"
        "Server certificate: SHA-256 " +
        fingerprint + ", subject CN="))
        << errors;
}

// cron mail and `2>&1` show both streams as one: the hint starts a line of its own, and so does
// whatever comes next into the same file.
TEST_F(FailureOutput, TheFailureLineEndsWhereBothStreamsMeet) {
    const std::string nowhere = program_.string() + " uninstall -d https://127.0.0.1:1 -u a -p b";
    const fs::path file = folder_.path() / "cron.out";
    shell(nowhere + " >" + quoted(file) + " 2>&1; " + nowhere + " >>" + quoted(file) + " 2>>" +
          quoted(file) + "; echo next >>" + quoted(file));
    const std::string once = kUninstallFailed +
                             "Cannot reach SolarWinds server (during action fetch)\n"
                             "Hint: nothing answers at that host and port; the SolarWinds "
                             "Information Service listens on port 17774, for example "
                             "https://orion.example.net:17774.\n"
                             "Details are in the log file " +
                             (folder_.path() / "tool.log").string() + "\n";
    EXPECT_EQ(testing::ReadFile(file), once + once + "next\n");

    // With the log on standard error there is no hint line about the log; the line still ends.
    const fs::path debug = folder_.path() / "debug.out";
    shell("ORVELLA_SW_CA_CERT= " + program_.string() +
          " uninstall -d https://orion.invalid:17774 -u a -p b --debug >" + quoted(debug) +
          " 2>&1; echo next >>" + quoted(debug));
    const std::string text = testing::ReadFile(debug);
    EXPECT_NE(text.find("(during action fetch)\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("\nnext\n")) << text;
}

// The reader is gone before the outcome is written (`true` reads nothing), or goes after its first
// byte: the write fails, and the run still ends as it would have, its outcome and summary logged.
TEST_F(FailureOutput, AClosedStandardOutputKeepsTheLogsOutcomeAndSummary) {
    shell(install() + " | true; " + install() + " | head -c1 >/dev/null; sleep 0.2");
    const std::string written = log();
    auto count = [&written](const std::string& part) {
        std::size_t n = 0;
        for (auto at = written.find(part); at != std::string::npos; at = written.find(part, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("Orvella SolarWinds integration installed"), 2u) << written;
    EXPECT_EQ(count("Summary: "), 2u) << written;
    EXPECT_NE(written.find("Installing Orvella SolarWinds integration..."), std::string::npos)
        << written;
    EXPECT_NE(written.find("Summary: actions 2 created"), std::string::npos) << written;
    EXPECT_EQ(server_.state()["assignments"].size(), 8u);
}

// A full device loses what was written: unlike a reader that has gone, that fails the run, with
// a line in the log, whether the outcome or a JSON report was lost.
TEST_F(FailureOutput, AFullStandardOutputFailsTheRun) {
    const std::string status = program_.string() + " status --json -d " + server_.baseUrl() +
                               " -u " + server_.adminUser() + " -p " + server_.adminPassword();
    const std::string shown = shell(install() + " >/dev/full; echo \"install=$?\"; " + status +
                                    " >/dev/full; echo \"status=$?\"");
    EXPECT_NE(shown.find("install=1"), std::string::npos) << shown;
    EXPECT_NE(shown.find("status=1"), std::string::npos) << shown;
    const std::string written = log();
    const std::string line = "The result could not be written to standard output";
    auto first = written.find(line);
    ASSERT_NE(first, std::string::npos) << written;
    EXPECT_NE(written.find(line, first + 1), std::string::npos) << written;
}

// The server holds the install in its assignments (after the first two, until the rule is
// removed, or a minute); SIGTERM ends it there, by that signal, with what it had done in the log.
TEST_F(FailureOutput, AnInterruptedInstallLogsHowFarItGot) {
    server_.addFault(
        testing::HoldRule("create:Orion.ActionsAssignments", 2, std::chrono::minutes(1)));
    PtyProcess p(program_.string(),
                 {"install", "-d", server_.baseUrl(), "-u", server_.adminUser(), "-p",
                  server_.adminPassword(), "-t", "token", "-k", "key"},
                 environment({"ORVELLA_SW_PARALLEL=1"}));
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    while (server_.state()["assignments"].size() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_GE(server_.state()["assignments"].size(), 2u);
    ::kill(p.Pid(), SIGTERM);
    EXPECT_TRUE(p.Wait(kLimit).KilledBy(SIGTERM)) << p.Output() << p.Stderr();
    const std::string written = log();
    EXPECT_NE(written.find("Installing Orvella SolarWinds integration..."), std::string::npos);
    EXPECT_NE(written.find("The install was interrupted by SIGTERM; done so far: Assigning "
                           "actions: "),
              std::string::npos)
        << written;
    server_.clearFaults();  // the held request goes, and the server can stop at once
}

}  // namespace
}  // namespace orvella
