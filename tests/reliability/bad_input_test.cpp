// Hostile option values: quotes, backslashes, "&", "#", "%", non-ASCII text, control characters
// and a 10 kB value in every option, and in every field of the installer form as the page posts
// them to the bridge. Every request the server gets stays well-formed, what it stores reads back
// exactly, an alert fired afterwards reaches the endpoint with the app key and the token intact,
// and no password, token or app key shows in the log, on the terminal or in an error text.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/utf8_paths.h"
#include "reliability/reliability_support.h"
#include "settings/setting_checks.h"
#include "solarwinds/https_transport.h"
#include "support/files.h"
#ifndef _WIN32
#include "ipc/ipc.h"
#include "window/fake_shell.h"
#endif

namespace orvella::reliability {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::OrvellaEndpointProcess;
using testing::SwisServerProcess;

// Markers that only the secrets carry: wherever one shows, a secret has leaked.
constexpr std::string_view kPasswordMark = "PwdMarkQ7";
constexpr std::string_view kTokenMark = "TokMarkQ7";
constexpr std::string_view kAppKeyMark = "KeyMarkQ7";

constexpr std::size_t kCredentialLength = 2048;

struct BadValue {
    std::string name;
    std::string text;
};

void PrintTo(const BadValue& value, std::ostream* out) {
    *out << value.name;
}

std::string tenKilobytes() {
    std::string text;
    const std::string piece = "x\"\\&#%\xc3\xa9\x01 ";
    while (text.size() < 10 * 1024) text += piece;
    return text;
}

const std::vector<BadValue> kValues = {
    {"Quotes", "a\"b'c\"\"d''"},
    {"Backslashes", "a\\b\\\\c\\\"d\\n\\u0041"},
    {"Ampersands", "a&b=c&access_token=evil&"},
    {"Hashes", "a#b##c"},
    {"Percents", "a%41%zz%%20%"},
    {"NonAscii",
     "Gr\xc3\xbc\xc3\x9f"
     "e \xe2\x80\x93 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x99\x82"},
    {"ControlCharacters",
     "a\x01"
     "b\x1b[31mc\td\x7f"
     "e\nf\rg\x08h"},
    {"TenKilobytes", tenKilobytes()},
};

// Percent-decodes `text`; nothing when it holds anything but unreserved characters and %XX.
std::optional<std::string> decodedQueryValue(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = text[i];
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            decoded += static_cast<char>(c);
        } else if (c == '%' && i + 2 < text.size() && std::isxdigit(text[i + 1]) &&
                   std::isxdigit(text[i + 2])) {
            decoded +=
                static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    return decoded;
}

// At most the first 300 bytes of `text`, for failure messages.
std::string brief(const std::string& text) {
    return text.size() <= 300 ? text : text.substr(0, 300) + "...";
}

#ifndef _WIN32
// The scripts the bridge ran in the page apart from its progress reports: the outcomes.
std::vector<std::string> completions(const testing::FakeShell& shell) {
    std::vector<std::string> found;
    for (const auto& script : shell.scripts) {
        if (!script.starts_with("setProgress(")) found.push_back(script);
    }
    return found;
}
#endif

// Where each marker shows in `text`, named by `where`; empty when none does.
std::string leaks(const std::string& where, const std::string& text) {
    std::string found;
    for (auto mark : {kPasswordMark, kTokenMark, kAppKeyMark}) {
        if (text.find(mark) != std::string::npos) {
            found += std::string(mark) + " in " + where + "; ";
        }
    }
    return found;
}

class BadInput : public ::testing::TestWithParam<BadValue> {
  protected:
    BadInput()
        : folder_(fs::temp_directory_path() / ("orvella-bad-input-" + std::to_string(::getpid()))),
          values_(valuesFor(GetParam().text)),
          server_(serverOptions(values_)) {
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::copy_file(kProgram, program_);
        fs::permissions(program_, fs::perms::owner_all);
        values_.url = server_.baseUrl();
        values_.apiUrl = endpoint_.baseUrl() + "/oim";
    }
    ~BadInput() override { fs::remove_all(folder_); }

    // The credentials travel in one header and the token in the request line of each alert, and
    // servers bound their length (the stand-ins at 8 kB): they carry at most 2 kB of the value;
    // the test of the whole value as the password comes last.
    static InstallValues valuesFor(const std::string& bad) {
        InstallValues values;
        std::string credential = bad.substr(0, kCredentialLength);
        values.username = "user-" + credential;
        values.password = "pw-" + std::string(kPasswordMark) + "-" + credential;
        values.token = "tk-" + std::string(kTokenMark) + "-" + credential;
        // Blanks around a key are dropped (a line end pasted with it): the value sits inside.
        values.appKey = "ak-" + std::string(kAppKeyMark) + "-" + bad + "-ak";
        return values;
    }

    static testing::SwisServerOptions serverOptions(const InstallValues& values) {
        testing::SwisServerOptions options;
        options.alerts = 2;
        options.extraArgs = {"--admin", values.username + ":" + values.password};
        return options;
    }

    // Runs the copy of the program with `args` and `flags`, trusting the server's certificate
    // unless `args` names a certificate file of its own.
    ProgramRun run(std::vector<std::string> args, const std::vector<std::string>& flags) {
        args.insert(args.end(), flags.begin(), flags.end());
        if (std::find(args.begin(), args.end(), "--sw_ca_cert") == args.end()) {
            args.push_back("--sw_ca_cert");
            args.push_back(server_.caCertFile());
        }
        ProgramRun result = RunProgram(args, {"ORVELLA_SW_TIMEOUT=10"}, std::chrono::seconds(60),
                                       program_.string());
        seen_ += leaks("terminal", result.output) + leaks("stderr", result.errors);
        return result;
    }

    // What the server holds after an install with `values`: the stored body is JSON with the app
    // key exactly, and the URL is the endpoint's with the token as its one query value.
    void expectStoredExactly(const InstallValues& values) {
        json state = server_.state();
        EXPECT_EQ(InstallProblems(state), "");
        for (const auto& [title, reset] : {std::pair{kTriggerTitle, false}, {kResetTitle, true}}) {
            auto actions = RowsWhere(state, "actions", "Title", title);
            ASSERT_EQ(actions.size(), 1u);
            long long id = actions.front()["ActionID"].get<long long>();
            std::string body = PropertyValue(state, id, "HttpRequestBody");
            ASSERT_TRUE(json::accept(body)) << brief(body);
            EXPECT_EQ(json::parse(body)["app_key"], values.appKey);
            EXPECT_EQ(json::parse(body).contains("reset"), reset);
            std::string url = PropertyValue(state, id, "HttpRequestUrl");
            std::string prefix = values.apiUrl + "/solarwinds/alerts?access_token=";
            ASSERT_TRUE(url.starts_with(prefix)) << brief(url);
            EXPECT_EQ(decodedQueryValue(std::string_view(url).substr(prefix.size())), values.token)
                << brief(url);
        }
    }

    // Every request so far reached the server whole: a request line without blanks or control
    // characters, and a JSON body wherever one was sent.
    void expectWellFormedRequests() {
        json requests = server_.requests();
        ASSERT_FALSE(requests.empty());
        for (const auto& request : requests) {
            std::string target = request["target"].get<std::string>();
            for (unsigned char c : target) {
                ASSERT_TRUE(c > 0x20 && c < 0x7f)
                    << "raw byte in the request line: " << brief(target);
            }
            std::string body = request["body"].get<std::string>();
            if (request["method"] == "POST") {
                EXPECT_TRUE(json::accept(body)) << brief(target) << "\n" << brief(body);
            }
        }
    }

    fs::path folder_;
    fs::path program_ = folder_ / "tool.bin";
    InstallValues values_;
    SwisServerProcess server_;
    OrvellaEndpointProcess endpoint_;
    std::string seen_;  // leaks found in what the runs showed
};

TEST_P(BadInput, RequestsStayWellFormedValuesRoundTripAndSecretsStayHidden) {
    const std::string bad = GetParam().text;
    std::vector<std::string> args = InstallArgs(values_);
    args.insert(args.end(), {"--proxy", bad});  // read by nothing, but must not disturb a run

    // The install, with its log file beside the program.
    ProgramRun installed = run(args, {"--verbose"});
    ASSERT_TRUE(installed.end.Exited(0)) << installed.output;
    expectStoredExactly(values_);
    expectWellFormedRequests();

    // An alert fired now reaches the endpoint with the app key and the token as given.
    json delivered = server_.fire(1, "Trigger")["delivered"];
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0]["status"], 202) << brief(delivered.dump());
    json received = endpoint_.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0]["query"].size(), 1u) << brief(received[0]["target"].get<std::string>());
    EXPECT_EQ(received[0]["query"]["access_token"], values_.token)
        << brief(received[0]["target"].get<std::string>());
    std::string arrived = received[0]["body"].get<std::string>();
    ASSERT_TRUE(json::accept(arrived)) << brief(arrived);
    EXPECT_EQ(json::parse(arrived)["app_key"], values_.appKey);

    // The endpoint address itself carrying the value: stored exactly, requests still whole; or,
    // with a "?" or "#" in it, refused before any request (the token would not be the one query
    // value of the stored URL, or would sit in its fragment and never be sent).
    ProgramRun removed = run(UninstallArgs(values_), {"--debug"});
    ASSERT_TRUE(removed.end.Exited(0)) << removed.output;
    InstallValues odd = values_;
    odd.apiUrl = endpoint_.baseUrl() + "/oim/" + bad;
    // Refused before any request, with `message`.
    auto expectRefused = [this](const InstallValues& values, const std::string& message) {
        server_.clearRequests();
        ProgramRun refused = run(InstallArgs(values), {"--debug"});
        EXPECT_TRUE(refused.end.Exited(1)) << refused.output;
        EXPECT_NE(refused.errors.find("Error: 'ov_api_url' " + message), std::string::npos)
            << brief(refused.errors);
        EXPECT_EQ(server_.requests().size(), 0u);
    };
    const bool queryOrFragment = bad.find_first_of("?#") != std::string::npos;
    if (queryOrFragment) {
        expectRefused(odd, "must not have a query (?...) or a fragment (#...)");
        odd.apiUrl = endpoint_.baseUrl() + "/oim/" + bad.substr(0, bad.find_first_of("?#"));
    }
    // A path character an address cannot carry as it is (a blank, a quote, a byte that is no
    // ASCII) is refused as well, before any request: the server would read it otherwise.
    if (!settings::OrvellaEndpoint("'ov_api_url'", odd.apiUrl)) {
        expectRefused(odd, "has a character in its path that an address cannot carry as it is");
    } else {
        ProgramRun oddUrl = run(InstallArgs(odd), {"--debug"});
        ASSERT_TRUE(oddUrl.end.Exited(0)) << oddUrl.output;
        json state = server_.state();
        EXPECT_EQ(InstallProblems(state), "");
        // Both actions send to the endpoint without the blanks around it.
        std::string base = odd.apiUrl;
        while (base.ends_with(' ')) base.pop_back();
        for (const auto& title : {kTriggerTitle, kResetTitle}) {
            long long id = RowsWhere(state, "actions", "Title", title).front()["ActionID"];
            EXPECT_TRUE(PropertyValue(state, id, "HttpRequestUrl")
                            .starts_with(base + "/solarwinds/alerts?access_token="));
        }
        expectWellFormedRequests();
    }

    // The server address carrying it: a plain failure, no leak.
    InstallValues badServer = values_;
    badServer.url = server_.baseUrl() + "/" + bad;
    ProgramRun failed = run(InstallArgs(badServer), {"--debug", "--verbose"});
    EXPECT_TRUE(failed.end.Exited(1)) << failed.output;
    if (queryOrFragment) {
        EXPECT_NE(failed.errors.find("Error: 'sw_server_url' must not have a query (?...) or a "
                                     "fragment (#...)"),
                  std::string::npos)
            << brief(failed.errors);
    } else {
        EXPECT_NE(failed.output.find("Error Installing Orvella Integration:\r\n"),
                  std::string::npos)
            << failed.output;
    }

    // A certificate file named with it: refused before any request, naming the option.
    std::vector<std::string> badCertificate = InstallArgs(values_);
    badCertificate.insert(badCertificate.end(), {"--sw_ca_cert", "/nonexistent/" + bad});
    server_.clearRequests();
    ProgramRun rejected = run(badCertificate, {"--debug", "--verbose"});
    EXPECT_TRUE(rejected.end.Exited(1)) << rejected.output << rejected.errors;
    EXPECT_NE(rejected.errors.find("Error: The certificate file \"/nonexistent/"),
              std::string::npos)
        << rejected.errors;
    EXPECT_NE(rejected.errors.find("\" given by --sw_ca_cert "), std::string::npos);
    EXPECT_EQ(server_.requests().size(), 0u);

    // The whole value as the password: a server that refuses the long header is reported as
    // such, and the password stays hidden.
    if (bad.size() > kCredentialLength) {
        InstallValues longPassword = values_;
        longPassword.password = "pw-" + std::string(kPasswordMark) + "-" + bad;
        ProgramRun refused = run(InstallArgs(longPassword), {"--debug", "--verbose"});
        EXPECT_TRUE(refused.end.Exited(1)) << refused.output;
        EXPECT_TRUE(refused.output.ends_with(
            "Error Installing Orvella Integration:\r\nSolarWinds server returned an invalid "
            "response (during alert fetch)"))
            << refused.output;
    }

    EXPECT_EQ(seen_ + leaks("log file", testing::ReadFile(folder_ / "tool.log")), "");
    // The log that was searched is the one the runs wrote, debug lines included.
    EXPECT_NE(
        testing::ReadFile(folder_ / "tool.log").find("Creating action 'Send to Orvella - Trigger'"),
        std::string::npos);
}

// The same values given by the environment instead of options, with the certificate file under a
// name outside any ANSI code page: they arrive exactly as the options do (on Windows the
// environment is read as UTF-16, never through the code page), and the file is opened by that
// name, from the variable and from the option alike.
TEST_P(BadInput, ValuesFromTheEnvironmentArriveAsTheOptionsDo) {
    const fs::path certificate = folder_ / fs::path(u8"J\u00fcrgen \u65e5\u672c.pem");
    fs::copy_file(server_.caCertFile(), certificate);
    const std::string certificateUtf8 = platform::Utf8FromPath(certificate);
    const std::vector<std::string> env = {
        "ORVELLA_SW_TIMEOUT=10",
        "ORVELLA_SW_CA_CERT=" + certificateUtf8,
        "ORVELLA_SW_SERVER_URL=" + values_.url,
        "ORVELLA_SW_USERNAME=" + values_.username,
        "ORVELLA_SW_PASSWORD=" + values_.password,
        "ORVELLA_OV_API_TOKEN=" + values_.token,
        "ORVELLA_OV_APP_KEY=" + values_.appKey,
        "ORVELLA_OV_API_URL=" + values_.apiUrl,
    };
    ProgramRun installed =
        RunProgram({"install", "--debug"}, env, std::chrono::seconds(60), program_.string());
    seen_ += leaks("terminal", installed.output) + leaks("stderr", installed.errors);
    ASSERT_TRUE(installed.end.Exited(0)) << installed.output << installed.errors;
    expectStoredExactly(values_);
    expectWellFormedRequests();

    std::vector<std::string> uninstall = UninstallArgs(values_);
    uninstall.insert(uninstall.end(), {"--sw_ca_cert", certificateUtf8});
    ProgramRun removed = run(uninstall, {});
    EXPECT_TRUE(removed.end.Exited(0)) << removed.output << removed.errors;
    EXPECT_EQ(UninstallProblems(server_.state()), "");
    EXPECT_EQ(seen_, "");
}

#ifndef _WIN32  // the installer window and its bridge are Linux-only
// The installer form's six fields, posted by the page as one message to the bridge, then the
// install: the same values arrive and are stored exactly; the form's server address carrying the
// value fails with a plain error text that holds no secret.
TEST_P(BadInput, FormFieldsReachTheServerThroughTheBridgeIntact) {
    testing::FakeShell shell;
    installer::RunContext run{{.trustedCertificateFile = server_.caCertFile()}};
    ipc::IPC bridge{run};
    bridge.SetView(&shell);
    shell.Bind("ipc", bridge.HostObject());
    auto clickInstall = [&](const InstallValues& values) {
        const std::size_t before = completions(shell).size();
        shell.Post("ipc", json{{"method", "saveConnectionDetails"},
                               {"args",
                                {values.url, values.username, values.password, values.appKey,
                                 values.token, values.apiUrl}}}
                              .dump());
        shell.Post("ipc", json{{"method", "install"}, {"args", json::array()}}.dump());
        // The workflow runs on a thread of its own: the event loop runs until its outcome has come.
        ASSERT_TRUE(shell.RunUntil([&] { return completions(shell).size() > before; }));
    };

    clickInstall(values_);
    ASSERT_EQ(completions(shell), std::vector<std::string>{"installSuccess()"});
    expectStoredExactly(values_);
    expectWellFormedRequests();

    InstallValues badServer = values_;
    badServer.url = server_.baseUrl() + "/" + GetParam().text;
    clickInstall(badServer);
    ASSERT_EQ(completions(shell).size(), 2u);
    const std::string errorScript = completions(shell)[1];
    EXPECT_TRUE(errorScript.starts_with("installError('")) << brief(errorScript);
    EXPECT_EQ(leaks("the page's error text", errorScript), "");
}
#endif

INSTANTIATE_TEST_SUITE_P(Values, BadInput, ::testing::ValuesIn(kValues),
                         [](const ::testing::TestParamInfo<BadValue>& param) {
                             return param.param.name;
                         });

}  // namespace
}  // namespace orvella::reliability
