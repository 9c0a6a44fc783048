// The real program's window face, driven as a user drives it, against the stand-in SWIS server.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "installer/run_context.h"
#include "installer/workflows.h"
#include "program_process.h"
#include "solarwinds/client.h"
#include "solarwinds/https_transport.h"
#include "support/swis_server_process.h"
#include "x_session.h"

namespace orvella::testing {
namespace {

using namespace std::chrono_literals;

const std::string kTitle = "Orvella SolarWinds Installer";
constexpr int kAlerts = 5;
constexpr int kManyAlerts = 300;  // 600 assignments

// Where the page puts its parts inside the 800 x 600 window.
struct Point {
    int x, y;
};
constexpr Point kLogo{163, 64};
constexpr Point kUrl{300, 168};
// The URL field's underline: grey, and teal once the field has the focus.
constexpr Point kUrlLine{300, 188};
constexpr Point kUninstall{629, 513};
constexpr Point kInstall{732, 513};
constexpr Point kStatusLine{260, 513};
// After a successful install: the test alert's button beside the outcome, and the answer's lines
// under it.
constexpr Point kSendTestAlert{436, 514};
constexpr Point kTestAnswer{200, 547};
constexpr Point kTestHint{200, 562};
// A few pixels into the progress bar left of the status line: blue once the bar fills.
constexpr Point kBarStart{24, 512};

bool waitFor(const std::function<bool()>& condition, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(200ms);
    }
    return condition();
}

bool isBlue(Colour c) {
    return c.blue > 180 && c.red < 120;
}

bool isTeal(Colour c) {
    return c.red < 90 && c.green > 130 && c.blue > 120 && c.blue < 200;
}

class InstallerWindow : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        serverProcess = new SwisServerProcess({.alerts = kAlerts, .extraArgs = {}});
    }
    static void TearDownTestSuite() {
        delete serverProcess;
        serverProcess = nullptr;
    }

    void SetUp() override {
        server.clearFaults();
        server.reset(kAlerts);
        program.emplace(std::vector<std::string>{},
                        std::vector<std::string>{"ORVELLA_SW_CA_CERT=" + server.caCertFile()});
        window = WaitForWindow(kTitle);
        ASSERT_NE(window, 0u) << "the installer window did not appear";
        // The logo is set last, after the page script has run: from then on the form works.
        ASSERT_TRUE(waitFor([&] { return isBlue(PixelAt(window, kLogo.x, kLogo.y)); }, 30s))
            << "the page was not dressed";
    }

    void TearDown() override {
        if (window && WindowExists(window)) RequestClose(window);
        if (program) {
            EXPECT_EQ(program->WaitForExit(15s), 0) << "the program did not end cleanly";
        }
    }

    // Types into the fields from the server URL on, moving on with Tab: a key keeps its place
    // among the typed keys, where a click could overtake keys the page has not handled yet.
    void fillForm(const std::string& url) {
        Click(window, kUrl.x, kUrl.y);
        // Keys typed before the page has moved the focus are lost (under load the first letter
        // of the URL was): type once the field shows it has the focus.
        ASSERT_TRUE(waitFor([&] { return isTeal(PixelAt(window, kUrlLine.x, kUrlLine.y)); }, 10s))
            << "the URL field did not take the focus";
        for (const std::string& text : {url, server.adminUser(), server.adminPassword(),
                                        std::string("app-key-1"), std::string("token-1")}) {
            TypeText(text);
            PressKey("Tab");  // leaving the user name commits it and enables the buttons
        }
        // The page takes keys in order but a click may overtake keys it has not handled yet: wait
        // until the field after the token holds the selection, which it takes only once every key
        // before has been handled.
        PressKey("ctrl+a");
        ASSERT_TRUE(waitFor([] { return PrimarySelection() == ORVELLA_DEFAULT_API_URL; }, 10s))
            << "the keys typed were not all handled; selection: " << PrimarySelection();
        ASSERT_TRUE(waitFor([&] { return isBlue(PixelAt(window, kInstall.x, kInstall.y)); }, 10s))
            << "the Install button was not enabled";
    }

    // The text of the status line, read by selecting it as a user would.
    std::string statusLine() { return lineAt(kStatusLine); }

    std::string lineAt(Point where) {
        TripleClick(window, where.x, where.y);
        std::string text = PrimarySelection();
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        return text;
    }

    // Installs with the form's values and `endpoint` typed over the default Orvella API URL.
    void installSendingTo(const std::string& endpoint) {
        fillForm(server.baseUrl());
        TypeText(endpoint);  // replaces the selected default
        PressKey("ctrl+a");
        ASSERT_TRUE(waitFor([&] { return PrimarySelection() == endpoint; }, 10s))
            << "the endpoint typed was not all handled; selection: " << PrimarySelection();
        Click(window, kInstall.x, kInstall.y);
        ASSERT_TRUE(statusLineBecomes("SolarWinds integration successfully installed!"))
            << statusLine();
    }

    // Clicks "Send a test alert" and waits for the answer under the outcome.
    void expectTestAnswer(const std::string& answer, const std::string& hint,
                          const char* screenshot) {
        Click(window, kSendTestAlert.x, kSendTestAlert.y);
        EXPECT_TRUE(waitFor([&] { return lineAt(kTestAnswer) == answer; }, 30s))
            << lineAt(kTestAnswer);
        EXPECT_EQ(hint.empty() ? std::string() : lineAt(kTestHint), hint);
        Screenshot(window, screenshot);
    }

    bool statusLineBecomes(const std::string& expected) {
        return waitFor([&] { return statusLine() == expected; }, 30s);
    }

    // An install over kManyAlerts alert definitions that the server holds after half its
    // assignments until releaseInstall() (or a minute and a half): the status line then shows a
    // count and the bar fills half, however slowly a loaded machine runs the window and the test.
    void startHeldInstall() {
        server.reset(kManyAlerts);
        server.addFault(HoldRule("create:Orion.ActionsAssignments", kManyAlerts, 90s));
        fillForm(server.baseUrl());
        Click(window, kInstall.x, kInstall.y);
    }
    void releaseInstall() { server.clearFaults(); }

    // Waits until the status line counts assignments, at least one made.
    void waitForCounting() {
        const std::regex counting(R"(Assigning actions: (\d+)/600)");
        std::string seen;
        const bool counted = waitFor(
            [&] {
                seen = statusLine();
                std::smatch count;
                return std::regex_match(seen, count, counting) && std::stoul(count[1]) > 0;
            },
            60s);
        ASSERT_TRUE(counted) << "the status line showed no count; last seen: " << seen;
    }

    std::multiset<std::string> actionTitles() {
        std::multiset<std::string> titles;
        const auto state = server.state();
        for (const auto& action : state["actions"]) titles.insert(action["Title"]);
        return titles;
    }

    static SwisServerProcess* serverProcess;
    SwisServerProcess& server = *serverProcess;
    Watchdog watchdog{150s};
    std::optional<ProgramProcess> program;
    WindowId window = 0;
};

SwisServerProcess* InstallerWindow::serverProcess = nullptr;

TEST_F(InstallerWindow, LoadsThePageInOrderAndInstallsOnTheServer) {
    const int ready = program->WaitForLine("Document is ready...", 5s);
    ASSERT_GE(ready, 0);
    int previous = ready;
    for (const char* line : {"Loading CSS assets...", "Loading jQuery...", "Loading scripts...",
                             "Loading images..."}) {
        const int at = program->WaitForLine(line, 5s);
        EXPECT_GT(at, previous) << line;
        EXPECT_EQ(program->Lines()[static_cast<std::size_t>(at)], line);
        previous = at;
    }
    const auto geometry = WindowGeometry(window);
    EXPECT_EQ(geometry.width, 800);
    EXPECT_EQ(geometry.height, 600);
    EXPECT_NE(SizeHints(window).find("maximum size: 800 by 600"), std::string::npos);
    Screenshot(window, "installer-start");

    fillForm(server.baseUrl());
    Screenshot(window, "installer-filled");
    Click(window, kInstall.x, kInstall.y);
    EXPECT_TRUE(statusLineBecomes("SolarWinds integration successfully installed!"))
        << statusLine();
    Screenshot(window, "installer-installed");
    EXPECT_EQ(actionTitles(),
              (std::multiset<std::string>{"Send to Orvella - Reset", "Send to Orvella - Trigger"}));
    const auto state = server.state();
    EXPECT_EQ(state["assignments"].size(), 2u * kAlerts);
    std::multiset<std::string> urls;
    for (const auto& property : state["properties"]) {
        if (property["PropertyName"] == "HttpRequestUrl") urls.insert(property["PropertyValue"]);
        if (property["PropertyName"] == "HttpRequestBody") {
            EXPECT_NE(property["PropertyValue"].get<std::string>().find("app-key-1"),
                      std::string::npos);
        }
    }
    // The endpoint is the page's default, the token the one typed.
    ASSERT_EQ(urls.size(), 2u);
    for (const auto& url : urls) {
        EXPECT_TRUE(url.starts_with("https://integrations.orvella.com/oim/")) << url;
        EXPECT_TRUE(url.ends_with("/solarwinds/alerts?access_token=token-1")) << url;
    }
    EXPECT_FALSE(isBlue(PixelAt(window, kInstall.x, kInstall.y))) << "the form stays locked";
}

// The workflow runs beside the window: while a slow server takes its time over a few hundred alert
// definitions, the window keeps answering, its status line counts the assignments made and the bar
// beside it fills.
TEST_F(InstallerWindow, ALongInstallCountsItsAssignmentsInTheStatusLine) {
    ASSERT_NO_FATAL_FAILURE(startHeldInstall());
    ASSERT_NO_FATAL_FAILURE(waitForCounting());
    EXPECT_TRUE(waitFor([&] { return isBlue(PixelAt(window, kBarStart.x, kBarStart.y)); }, 10s))
        << "no bar fills beside the count";
    Screenshot(window, "installer-progress");
    releaseInstall();
    EXPECT_TRUE(statusLineBecomes("SolarWinds integration successfully installed!"))
        << statusLine();
    EXPECT_EQ(server.state()["assignments"].size(), 2u * kManyAlerts);
}

// Closing the window does not cut an install short: the process ends once the workflow has
// finished, and its log says so.
TEST_F(InstallerWindow, ClosingTheWindowDuringAnInstallLetsTheInstallFinishFirst) {
    ASSERT_NO_FATAL_FAILURE(startHeldInstall());
    ASSERT_NO_FATAL_FAILURE(waitForCounting());
    RequestClose(window);
    ASSERT_TRUE(waitFor([&] { return !WindowExists(window); }, 10s));
    releaseInstall();
    EXPECT_EQ(program->WaitForExit(60s), 0);
    EXPECT_EQ(server.state()["assignments"].size(), 2u * kManyAlerts);
    const int waiting =
        program->WaitForLine("The window was closed while the install was running", 0s);
    const int ended = program->WaitForLine("The install has ended after the window was closed", 0s);
    EXPECT_GE(waiting, 0);
    EXPECT_GT(ended, waiting);
}

// After a successful install the button beside the outcome sends a test alert through the
// installed trigger action to an endpoint that takes only its own token and app key (the form
// types "token-1" and "app-key-1"), and Orvella's answer shows under the outcome.
TEST_F(InstallerWindow, TestAlertAcceptedShowsUnderTheOutcome) {
    OrvellaEndpointProcess endpoint({"--token", "token-1", "--app-key", "app-key-1"});
    ASSERT_NO_FATAL_FAILURE(installSendingTo(endpoint.baseUrl()));
    expectTestAnswer("Orvella accepted the test alert (HTTP 202)", "", "installer-test-accepted");
    const auto received = endpoint.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0]["query"]["access_token"], "token-1");
}

TEST_F(InstallerWindow, TestAlertRefusedShowsItsHint) {
    OrvellaEndpointProcess endpoint({"--token", "token-1", "--app-key", "another-app-key"});
    ASSERT_NO_FATAL_FAILURE(installSendingTo(endpoint.baseUrl()));
    expectTestAnswer("Orvella refused the test alert: app key not accepted (HTTP 403)",
                     "Hint: Orvella took the API token but not the app key; check the "
                     "integration's app key in Orvella.",
                     "installer-test-refused");
    EXPECT_EQ(endpoint.received().size(), 1u);
}

TEST_F(InstallerWindow, UnreachableServerShowsItsErrorAndUnlocksTheForm) {
    fillForm("https://127.0.0.1:1");
    Click(window, kInstall.x, kInstall.y);
    EXPECT_TRUE(statusLineBecomes("Cannot reach SolarWinds server (during alert fetch)"))
        << statusLine();
    Screenshot(window, "installer-unreachable");
    EXPECT_TRUE(waitFor([&] { return isBlue(PixelAt(window, kInstall.x, kInstall.y)); }, 10s))
        << "the form was not unlocked";
}

TEST_F(InstallerWindow, UninstallAsksFirstAndCancelSendsNothing) {
    // Both actions are on the server already.
    installer::RunContext run{{.trustedCertificateFile = server.caCertFile()}};
    ASSERT_TRUE(installer::Install(
        run.Connect({.URL = server.baseUrl(),
                     .Username = server.adminUser(),
                     .Password = server.adminPassword()}),
        {.AppKey = "k", .APIToken = "t", .OrvellaApiUrl = "https://orvella.test/oim"}));
    fillForm(server.baseUrl());
    server.clearRequests();

    Click(window, kUninstall.x, kUninstall.y);
    WindowId alert = WaitForOtherWindowOf(program->pid(), window);
    ASSERT_NE(alert, 0u) << "no confirmation was asked";
    Screenshot(window, "installer-uninstall-question");
    Screenshot(alert, "installer-uninstall-alert");
    const auto box = WindowGeometry(alert);
    Click(alert, box.width / 4, box.height - 18);  // "Cancel", the left button
    ASSERT_TRUE(waitFor([&] { return !WindowExists(alert); }, 10s));

    // The page handles one click after the other, so a second question proves that it has
    // finished with the first click; and it could not ask with the form locked, since a locked
    // button ignores the pointer.
    Click(window, kUninstall.x, kUninstall.y);
    alert = WaitForOtherWindowOf(program->pid(), window);
    ASSERT_NE(alert, 0u) << "the cancelled click left the form locked";
    EXPECT_TRUE(isBlue(PixelAt(window, kInstall.x, kInstall.y)));
    Click(alert, box.width * 3 / 4, box.height - 18);  // "OK"
    EXPECT_TRUE(statusLineBecomes("SolarWinds integration successfully uninstalled!"))
        << statusLine();
    Screenshot(window, "installer-uninstalled");
    EXPECT_TRUE(actionTitles().empty());

    // The bridge runs the page's calls in the order made, so whatever the cancelled click had
    // sent would have run before the confirmed uninstall. The workflow ran once, and that run
    // still found both actions to delete.
    int runs = 0;
    for (const std::string& line : program->Lines())
        runs += line.find("Uninstalling solarwinds integration...") != std::string::npos;
    EXPECT_EQ(runs, 1);
    int deletions = 0;
    for (const auto& request : server.requests()) deletions += request["method"] == "DELETE";
    EXPECT_EQ(deletions, 2);
}

// Without a display the program falls back to the command line, even with its output piped.
TEST(InstallerWithoutDisplay, InstallRunsAsOnTheCommandLine) {
    Watchdog watchdog{60s};
    SwisServerProcess server({.alerts = 2, .extraArgs = {}});
    ProgramProcess program(
        {"install", "--sw_server_url", server.baseUrl(), "--sw_username", server.adminUser(),
         "--sw_password", server.adminPassword(), "--ov_app_key", "k", "--ov_api_token", "t"},
        {"ORVELLA_SW_CA_CERT=" + server.caCertFile()}, {"DISPLAY", "WAYLAND_DISPLAY"});
    EXPECT_EQ(program.WaitForExit(30s), 0);
    EXPECT_NE(program.Output().find("Orvella SolarWinds integration installed\r\n"),
              std::string::npos)
        << program.Output();
    EXPECT_EQ(server.state()["assignments"].size(), 4u);
}

}  // namespace
}  // namespace orvella::testing
