// The installer window of the Windows executable, under wine on a virtual display, found and
// driven by its control IDs as an admin would drive it (typing into the fields, pressing the
// buttons, answering the questions it asks), against the stand-in SWIS server. The program runs as
// a double-click in Explorer starts it: with a console window of its own, which it lets go.
#include <windows.h>

#include <bcrypt.h>
#include <wincrypt.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/wide_text_win.h"
#include "support/swis_server_process.h"
#include "window/form_ids_win32.h"

namespace orvella::window {
namespace {

namespace ids = form_ids;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::Utf8FromWide;
using platform::WideFromUtf8;
using testing::OrvellaEndpointProcess;
using testing::SwisServerProcess;

constexpr int kServerUrl = ids::kFirstField;
constexpr int kUsername = ids::kFirstField + 1;
constexpr int kPassword = ids::kFirstField + 2;
constexpr int kAppKey = ids::kFirstField + 3;
constexpr int kToken = ids::kFirstField + 4;
constexpr int kEndpoint = ids::kFirstField + 5;
constexpr const char* kInstalled = "SolarWinds integration successfully installed!";

// True once `condition` holds, checked every 20 ms for at most `limit`.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 30s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The host path `path` names as a Windows path under wine (the host's root is drive Z:).
std::wstring windowsPath(const std::string& hostPath) {
    std::wstring path = L"Z:" + WideFromUtf8(hostPath);
    for (wchar_t& c : path) {
        if (c == L'/') c = L'\\';
    }
    return path;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The SHA-256 fingerprint of the first certificate of a PEM file, as upper-case hex pairs joined by
// ':'; computed here with the system's own hash.
std::string fingerprintOf(const std::string& pemFile) {
    const std::string pem = readFile(pemFile);
    DWORD size = 0;
    if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr,
                              nullptr))
        return "";
    std::vector<BYTE> der(size);
    CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr,
                         nullptr);
    BYTE hash[32];
    DWORD hashSize = sizeof hash;
    if (!CryptHashCertificate2(BCRYPT_SHA256_ALGORITHM, 0, nullptr, der.data(), size, hash,
                               &hashSize))
        return "";
    std::string text;
    char pair[4];
    for (DWORD i = 0; i < hashSize; ++i) {
        std::snprintf(pair, sizeof pair, i == 0 ? "%02X" : ":%02X", hash[i]);
        text += pair;
    }
    return text;
}

// True when process `id` is attached to a console (this process gives up its own to look).
bool attachedToConsole(DWORD id) {
    FreeConsole();
    const bool attached = AttachConsole(id) != FALSE;
    if (attached) FreeConsole();
    return attached;
}

// The executable started as Explorer starts a console program, from a copy in a folder of its
// own so that its log lies there. Ended at the end of the test if it still runs.
class WindowProgram {
  public:
    explicit WindowProgram(DWORD creation = CREATE_NEW_CONSOLE, std::wstring arguments = L"") {
        const char* program = std::getenv("ORVELLA_WINDOW_PROGRAM");
        if (program == nullptr) throw std::runtime_error("ORVELLA_WINDOW_PROGRAM is not set");
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder_ = fs::path(temp) / ("orvella-window-" + std::to_string(GetCurrentProcessId()) +
                                    "-" + std::to_string(counter_++));
        fs::create_directories(folder_);
        const fs::path exe = folder_ / "orvella-solarwinds-setup.exe";
        fs::copy_file(windowsPath(program), exe, fs::copy_options::overwrite_existing);
        std::wstring commandLine = L"\"" + exe.wstring() + L"\"" + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, creation,
                            nullptr, folder_.c_str(), &startup, &process_))
            throw std::runtime_error("the program did not start");
    }
    ~WindowProgram() {
        if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(process_.hProcess, 1);
        WaitForSingleObject(process_.hProcess, 10000);
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    WindowProgram(const WindowProgram&) = delete;
    WindowProgram& operator=(const WindowProgram&) = delete;

    // The program's top-level window of `windowClass` (any when empty); null when there is none.
    HWND topLevel(const std::wstring& windowClass = L"") const {
        struct Search {
            DWORD process;
            std::wstring windowClass;
            HWND found = nullptr;
        } search{process_.dwProcessId, windowClass};
        EnumWindows(
            [](HWND window, LPARAM data) -> BOOL {
                auto* s = reinterpret_cast<Search*>(data);
                DWORD owner = 0;
                GetWindowThreadProcessId(window, &owner);
                wchar_t name[64] = {};
                GetClassNameW(window, name, 64);
                if (owner != s->process || !IsWindowVisible(window)) return TRUE;
                if (!s->windowClass.empty() && s->windowClass != name) return TRUE;
                s->found = window;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    // Waits for the installer window (bounded).
    HWND window() {
        if (!window_) {
            waitUntil([&] { return (window_ = topLevel(L"OrvellaInstallerForm")); });
            opened_ = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - started_);
        }
        return window_;
    }
    // The message box the window asks its questions in, once it shows (bounded).
    HWND question() {
        HWND box = nullptr;
        waitUntil([&] { return (box = topLevel(L"#32770")) != nullptr; });
        return box;
    }

    HWND control(int id) { return GetDlgItem(window(), id); }
    std::string text(HWND control) const {
        wchar_t buffer[4096] = {};
        DWORD_PTR copied = 0;
        SendMessageTimeoutW(control, WM_GETTEXT, std::size(buffer),
                            reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 5000, &copied);
        return Utf8FromWide(buffer);
    }
    std::string text(int id) { return text(control(id)); }
    void type(int id, const std::string& value) {
        const std::wstring wide = WideFromUtf8(value);
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(control(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()),
                            SMTO_ABORTIFHUNG, 5000, &ignored);
    }
    // Presses a button as a click does, returning once the window has handled the click: a
    // workflow it starts has started (or been refused).
    void press(int id) {
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(control(id), BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
    }
    // Presses a button whose click opens a question (which would hold a sent click until it is
    // answered).
    void pressForQuestion(int id) { PostMessageW(control(id), BM_CLICK, 0, 0); }
    // Answers the open question with its button `answer` (IDOK, IDCANCEL) and returns once the
    // window has acted on the answer.
    bool answer(HWND box, int answer) {
        PostMessageW(GetDlgItem(box, answer), BM_CLICK, 0, 0);
        if (!waitUntil([&] { return !IsWindow(box); })) return false;
        // A message sent now is handled once the click that asked has been handled.
        return answers(5s);
    }
    bool shows(int id) { return IsWindowVisible(control(id)) != FALSE; }
    bool takesInput(int id) { return IsWindowEnabled(control(id)) != FALSE; }
    LONG_PTR style(int id) { return GetWindowLongPtrW(control(id), GWL_STYLE); }
    int progress() {
        return static_cast<int>(SendMessageW(control(ids::kProgressBar), PBM_GETPOS, 0, 0));
    }
    int progressTotal() {
        return static_cast<int>(SendMessageW(control(ids::kProgressBar), PBM_GETRANGE, FALSE, 0));
    }
    // True when the window answers a message within `limit`.
    bool answers(std::chrono::milliseconds limit) {
        DWORD_PTR ignored = 0;
        return SendMessageTimeoutW(window(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG,
                                   static_cast<UINT>(limit.count()), &ignored) != 0;
    }

    // The outcome's text once the workflow started last has ended (bounded).
    std::string outcome(std::chrono::milliseconds limit = 60s) {
        if (!waitUntil([&] { return shows(ids::kOutcome) && takesInput(kServerUrl); }, limit))
            return "(no outcome; the status line says: " + text(ids::kStatus) + ")";
        return text(ids::kOutcome);
    }
    // The program's exit status once it has ended (bounded); STILL_ACTIVE when it has not.
    DWORD exitStatus(DWORD limitMs = 30000) {
        WaitForSingleObject(process_.hProcess, limitMs);
        DWORD status = 0;
        GetExitCodeProcess(process_.hProcess, &status);
        return status;
    }
    std::string log() const { return readFile(folder_ / "orvella-solarwinds-setup.log"); }
    bool hasConsole() const { return attachedToConsole(process_.dwProcessId); }
    // The control that has the keyboard focus in the window's thread.
    HWND focus() {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        GetGUIThreadInfo(GetWindowThreadProcessId(window(), nullptr), &info);
        return info.hwndFocus;
    }
    // Clicks into control `id`, which takes the focus.
    bool clickInto(int id) {
        PostMessageW(control(id), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
        PostMessageW(control(id), WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
        return waitUntil([&] { return focus() == control(id); }, 5s);
    }
    // A key pressed in the control with the focus, as the keyboard delivers it.
    void key(WORD virtualKey) {
        PostMessageW(focus(), WM_KEYDOWN, virtualKey, 1);
        PostMessageW(focus(), WM_KEYUP, virtualKey, 1 | (3u << 30));
    }
    // How long the window took to appear after the start.
    std::chrono::milliseconds tookToOpen() const { return opened_; }
    DWORD id() const { return process_.dwProcessId; }

  private:
    static inline int counter_ = 0;
    fs::path folder_;
    PROCESS_INFORMATION process_{};
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::chrono::milliseconds opened_{0};
    HWND window_ = nullptr;
};

// Asks the host's screenshot helper (tests/wine/window_screenshots.sh) for a picture of the
// display, when it runs; nothing otherwise.
void screenshot(const std::string& name) {
    const char* folder = std::getenv("ORVELLA_SCREENSHOTS");
    if (folder == nullptr || *folder == '\0') return;
    const fs::path base = fs::path(windowsPath(folder)) / name;
    std::ofstream(fs::path(base).replace_extension(".request")).put('\n');
    waitUntil([&] { return fs::exists(fs::path(base).replace_extension(".png")); }, 20s);
}

class InstallerWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name :
             {"ORVELLA_SW_CA_CERT", "ORVELLA_SW_SERVER_URL", "ORVELLA_SW_USERNAME",
              "ORVELLA_SW_PASSWORD", "ORVELLA_OV_APP_KEY", "ORVELLA_OV_API_TOKEN",
              "ORVELLA_OV_API_URL", "HTTPS_PROXY", "HTTP_PROXY", "https_proxy", "http_proxy"})
            SetEnvironmentVariableA(name, nullptr);
    }
    static void trustFromEnvironment(const SwisServerProcess& server) {
        SetEnvironmentVariableA("ORVELLA_SW_CA_CERT", server.caCertFile().c_str());
    }
    static void fillIn(WindowProgram& program, const SwisServerProcess& server,
                       const std::string& endpoint = "https://orvella.test/oim") {
        program.type(kServerUrl, server.baseUrl());
        program.type(kUsername, server.adminUser());
        program.type(kPassword, server.adminPassword());
        program.type(kAppKey, "window-app-key-0123");
        program.type(kToken, "window-token-4567");
        program.type(kEndpoint, endpoint);
    }
    // Presses "Send a test alert" and waits for Orvella's answer under the install's outcome.
    static bool answersTestAlert(WindowProgram& program, const std::string& answer) {
        program.press(ids::kSendTestAlert);
        return waitUntil([&] {
            return program.text(ids::kOutcome) == std::string(kInstalled) + "\r\n" + answer &&
                   program.takesInput(ids::kSendTestAlert);
        });
    }
    static int assignments(const SwisServerProcess& server) {
        return static_cast<int>(server.state().at("assignments").size());
    }
};

// The test alert goes to the stand-in endpoint, which takes only the form's first token.
TEST_F(InstallerWindow, TheFormIsThePagesAndInstallsTestsAndUninstallsOnTheStandIn) {
    SwisServerProcess server({.alerts = 4, .extraArgs = {}});
    OrvellaEndpointProcess endpoint({"--token", "window-token-4567"});
    trustFromEnvironment(server);
    WindowProgram program;
    ASSERT_TRUE(program.window()) << "no installer window appeared";
    std::printf("the window appeared %lld ms after the start\n",
                static_cast<long long>(program.tookToOpen().count()));
    EXPECT_FALSE(program.hasConsole()) << "the console of the double-click is still there";

    // The page's title, labels in its order, masked secrets, the endpoint's default.
    EXPECT_EQ(program.text(program.window()), "Orvella SolarWinds Installer");
    const char* labels[] = {"SolarWinds Server REST API URL:",
                            "SolarWinds Username:",
                            "SolarWinds Password:",
                            "Orvella App Key:",
                            "Orvella Token:",
                            "Orvella API URL:"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(program.text(ids::kFirstField + i + ids::kLabelOffset), labels[i]);
    EXPECT_TRUE(program.style(kPassword) & ES_PASSWORD);
    EXPECT_TRUE(program.style(kToken) & ES_PASSWORD);
    EXPECT_FALSE(program.style(kAppKey) & ES_PASSWORD);
    EXPECT_EQ(program.text(kEndpoint), ORVELLA_DEFAULT_API_URL);
    EXPECT_FALSE(program.takesInput(ids::kInstall)) << "no server and user yet";
    EXPECT_FALSE(program.shows(ids::kSendTestAlert)) << "offered before any install";
    // Tab goes through the fields in the form's order.
    EXPECT_EQ(program.focus(), program.control(kServerUrl));
    for (int field = kServerUrl + 1; field <= kEndpoint; ++field) {
        program.key(VK_TAB);
        EXPECT_TRUE(waitUntil([&] { return program.focus() == program.control(field); }, 5s))
            << "Tab did not reach field " << field;
    }
    RECT client{};
    GetClientRect(program.window(), &client);
    EXPECT_EQ(client.right, 800);  // at wine's 96 dots per inch
    EXPECT_EQ(client.bottom, 600);

    // A refused value names its field and nothing is sent.
    fillIn(program, server, endpoint.baseUrl());
    program.type(kEndpoint, "https://orvella.test/oim?tenant=1");
    server.clearRequests();
    ASSERT_TRUE(waitUntil([&] { return program.takesInput(ids::kInstall); }));
    screenshot("form");
    program.press(ids::kInstall);
    EXPECT_NE(program.outcome().find("'Orvella API URL'"), std::string::npos)
        << program.text(ids::kOutcome);
    EXPECT_EQ(server.requests().size(), 0u);

    // A wrong password: the failure with the window's hint, no option names.
    program.type(kEndpoint, endpoint.baseUrl());
    program.type(kPassword, "not-the-password");
    program.press(ids::kInstall);
    EXPECT_NE(program.outcome(), kInstalled);
    EXPECT_FALSE(program.shows(ids::kSendTestAlert)) << "offered beside a failure";
    ASSERT_TRUE(program.shows(ids::kHint));
    EXPECT_EQ(program.text(ids::kHint),
              "Hint: the SolarWinds server refused the user name or password.");

    // Enter in a field starts the install.
    program.type(kPassword, server.adminPassword());
    ASSERT_TRUE(program.clickInto(kPassword));
    program.key(VK_RETURN);
    EXPECT_TRUE(waitUntil([&] { return program.text(ids::kOutcome) == kInstalled; }))
        << program.text(ids::kOutcome);
    EXPECT_FALSE(program.shows(ids::kHint));
    EXPECT_TRUE(program.shows(ids::kSendTestAlert));
    screenshot("installed");
    EXPECT_EQ(server.state().at("actions").size(), 2u);
    EXPECT_EQ(assignments(server), 8);

    // The test alert goes through the installed trigger action; the endpoint takes it.
    EXPECT_TRUE(answersTestAlert(program, "Orvella accepted the test alert (HTTP 202)"))
        << program.text(ids::kOutcome);
    EXPECT_FALSE(program.shows(ids::kHint));
    const auto received = endpoint.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0]["query"]["access_token"], "window-token-4567");

    // Uninstall asks first: Cancel deletes nothing, OK deletes both actions.
    program.pressForQuestion(ids::kUninstall);
    HWND box = program.question();
    ASSERT_TRUE(box) << "no confirmation";
    EXPECT_EQ(program.text(box), "Orvella SolarWinds Installer");
    EXPECT_EQ(program.text(GetDlgItem(box, IDOK)), "OK");
    EXPECT_EQ(program.text(GetDlgItem(box, IDCANCEL)), "Cancel");
    ASSERT_TRUE(program.answer(box, IDCANCEL));
    EXPECT_EQ(server.state().at("actions").size(), 2u);
    EXPECT_TRUE(program.takesInput(ids::kUninstall));

    program.pressForQuestion(ids::kUninstall);
    box = program.question();
    ASSERT_TRUE(box);
    ASSERT_TRUE(program.answer(box, IDOK));
    EXPECT_EQ(program.outcome(), "SolarWinds integration successfully uninstalled!");
    EXPECT_EQ(server.state().at("actions").size(), 0u);
    EXPECT_FALSE(program.shows(ids::kSendTestAlert)) << "still offered after the uninstall";

    // Installed with a token the endpoint refuses: the refusal and its hint show.
    program.type(kToken, "not-the-token");
    program.press(ids::kInstall);
    EXPECT_EQ(program.outcome(), kInstalled);
    EXPECT_TRUE(answersTestAlert(
        program, "Orvella refused the test alert: API token not accepted (HTTP 401)"))
        << program.text(ids::kOutcome);
    EXPECT_TRUE(program.shows(ids::kHint));
    EXPECT_EQ(program.text(ids::kHint),
              "Hint: Orvella did not accept the API token; check the integration's token in "
              "Orvella.");
    screenshot("test-alert");

    // Escape closes the idle window, and the program ends.
    program.key(VK_ESCAPE);
    EXPECT_EQ(program.exitStatus(), 0u);
}

TEST_F(InstallerWindow, AnUntrustedCertificateIsShownAndTrustingItCompletesTheInstall) {
    SwisServerProcess server({.alerts = 2, .extraArgs = {}});
    WindowProgram program;
    ASSERT_TRUE(program.window());
    fillIn(program, server);
    program.press(ids::kInstall);
    EXPECT_NE(program.outcome(), "SolarWinds integration successfully installed!");
    ASSERT_TRUE(program.shows(ids::kCertificatePanel));
    EXPECT_EQ(program.text(ids::kHint).find("--"), std::string::npos) << "no option names";
    EXPECT_EQ(program.text(ids::kFingerprint), "SHA-256 " + fingerprintOf(server.caCertFile()));
    EXPECT_NE(program.text(ids::kSubject).find("SolarWinds-Orion"), std::string::npos)
        << program.text(ids::kSubject);
    EXPECT_EQ(server.state().at("actions").size(), 0u);

    program.press(ids::kTrust);
    EXPECT_EQ(program.outcome(), "SolarWinds integration successfully installed!");
    EXPECT_FALSE(program.shows(ids::kCertificatePanel));
    EXPECT_EQ(assignments(server), 4);
}

// 3,000 alert definitions (6,000 assignments), each held back a little by the stand-in so that the
// run lasts long enough to watch: the bar counts up while the window keeps answering, and closing
// it asks first, then ends the run as Ctrl-C does, the log noting how far it got.
TEST_F(InstallerWindow, TheWindowAnswersDuringALargeInstallAndClosingItEndsTheRun) {
    SwisServerProcess server({.alerts = 3000, .extraArgs = {}});
    server.addFault({{"op", "create:Orion.ActionsAssignments"}, {"delay_ms", 5}});
    trustFromEnvironment(server);
    WindowProgram program;
    ASSERT_TRUE(program.window());
    fillIn(program, server);
    program.press(ids::kInstall);

    std::vector<int> seen;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (program.progressTotal() == 6000 &&
                (seen.empty() || program.progress() > seen.back()))
                seen.push_back(program.progress());
            EXPECT_TRUE(program.answers(1s)) << "the window did not answer within a second";
            return seen.size() >= 3;
        },
        60s))
        << "progress seen: " << seen.size();
    EXPECT_NE(program.text(ids::kStatus).find("Assigning actions: "), std::string::npos);
    RECT frame{};
    GetWindowRect(program.window(), &frame);
    SetWindowPos(program.window(), nullptr, frame.left + 40, frame.top + 30, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RedrawWindow(program.window(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    EXPECT_TRUE(program.answers(1s));
    screenshot("running");

    // Closing asks; Cancel keeps the run going.
    PostMessageW(program.window(), WM_CLOSE, 0, 0);
    HWND box = program.question();
    ASSERT_TRUE(box);
    ASSERT_TRUE(program.answer(box, IDCANCEL));
    EXPECT_EQ(program.exitStatus(0), STILL_ACTIVE);

    PostMessageW(program.window(), WM_CLOSE, 0, 0);
    box = program.question();
    ASSERT_TRUE(box);
    PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    EXPECT_EQ(program.exitStatus(), 0xC000013Au);
    const std::string log = program.log();
    EXPECT_NE(log.find("The install was interrupted by the closing of its window; done so far: "
                       "Assigning actions: "),
              std::string::npos)
        << log;
    EXPECT_LT(assignments(server), 6000);
}

// Which face starts: without a console (a launcher that has none) the window; with arguments the
// command line, and no window. (On a console of its own with arguments, the console stays and
// waits for Enter: windows.console.)
TEST_F(InstallerWindow, WithoutAConsoleTheWindowOpensAndWithArgumentsTheCommandLineRuns) {
    {
        WindowProgram program(DETACHED_PROCESS);
        EXPECT_TRUE(program.window());
        PostMessageW(program.window(), WM_CLOSE, 0, 0);
        EXPECT_EQ(program.exitStatus(), 0u);
    }
    {
        WindowProgram program(DETACHED_PROCESS, L" --version");
        EXPECT_EQ(program.exitStatus(), 0u);
        EXPECT_EQ(program.topLevel(L"OrvellaInstallerForm"), nullptr);
    }
    // The look for a console finds one where there is one: a command prompt on a console of its
    // own.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION prompt{};
    std::wstring commandLine = L"cmd.exe /k";
    ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE,
                               CREATE_NEW_CONSOLE, nullptr, nullptr, &startup, &prompt));
    EXPECT_TRUE(waitUntil([&] { return attachedToConsole(prompt.dwProcessId); }, 20s));
    TerminateProcess(prompt.hProcess, 0);
    WaitForSingleObject(prompt.hProcess, 10000);
    CloseHandle(prompt.hThread);
    CloseHandle(prompt.hProcess);
}

}  // namespace
}  // namespace orvella::window
