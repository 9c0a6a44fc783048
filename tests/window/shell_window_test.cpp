// The window shell in a real window: a test page reports back through the bound object.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "window/data_url.h"
#include "window/script_literal.h"
#include "window/shell.h"
#include "x_session.h"

namespace orvella::window {
namespace {

using namespace std::chrono_literals;
using testing::Watchdog;

// The tests find the window by this exact title, which WaitForWindow uses as a search pattern, so
// it must stay free of characters with a special meaning there.
const std::string kTitle = "Orvella SolarWinds Installer";

// A fixed-size window like the installer's, showing `url`.
WindowSettings windowShowing(std::string url) {
    return WindowSettings{.title = kTitle,
                          .url = std::move(url),
                          .width = 800,
                          .height = 600,
                          .resizable = false,
                          .developerTools = true};
}

// A page whose script waits for the bound object, as the installer page does, then runs `body`;
// `onLoad` runs when the page has finished loading.
std::string testPage(const std::string& body, const std::string& onLoad = "") {
    // The object may be bound after the script starts, so whenBound looks for window.ipc every 10
    // ms. The load listener is registered separately and does not wait for the binding. The body
    // runs inside a function, so a var in it stays local, and a function that Evaluate is to call
    // must be assigned to window.
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><p>test page</p>\n"
           "<script>\n"
           "window.addEventListener('load', function () { " +
           onLoad +
           " });\n"
           "function whenBound(f) { if (window.ipc) f(); else setTimeout(function () { "
           "whenBound(f); }, 10); }\n"
           "whenBound(function () {\n" +
           body + "\n});\n</script></body></html>";
}

class ShellWindow : public ::testing::Test {
  protected:
    // Opens a window on `page`; `onCall` sees every call after it is recorded.
    void open(const std::string& page) {
        auto created = CreateWindow(windowShowing(PageDataUrl(page)));
        ASSERT_TRUE(created) << "no window: " << created.error().why << " (run under Xvfb)";
        shell = std::move(*created);
    }

    // An object shaped like the installer's bridge, recording each call as "name(arg|arg)"; a
    // log("done") closes the window through the page.
    HostObject recordingBridge() {
        // The number beside each name is how many arguments a call delivers: missing ones arrive
        // as empty text and surplus ones are cut off. The handlers are left empty here and filled
        // in by the loop below.
        HostObject object{{{"ready", 0, {}},
                           {"log", 1, {}},
                           {"saveConnectionDetails", 6, {}},
                           {"install", 0, {}},
                           {"uninstall", 0, {}}}};
        for (auto& method : object.methods) {
            // The name is copied into each handler because the handler outlives this loop and the
            // local object.
            method.run = [this, name = method.name](const std::vector<std::string>& args) {
                std::string call = name + "(";
                // The separator goes before every argument but the first, so empty arguments stay
                // visible: "u", "n" and four empty ones give u|n||||.
                for (std::size_t i = 0; i < args.size(); ++i) call += (i ? "|" : "") + args[i];
                calls.push_back(call + ")");
                // The call is recorded first, so onCall can already see it in the list. A test's
                // page must log "done" last, since that closes the window and ends Run.
                if (onCall) onCall(calls.back());
                if (calls.back() == "log(done)") shell->Evaluate("window.close()");
            };
        }
        return object;
    }

    void bindAndRun() {
        // Run returns only when the window has closed, so the checks that follow a call to this
        // method see the complete list of calls.
        shell->Bind("ipc", recordingBridge());
        shell->Run();
    }

    // Declared first, so it is built before the shell and destroyed after it. The limit therefore
    // covers opening the window and tearing it down as well as the loop.
    Watchdog watchdog{60s};
    std::unique_ptr<Shell> shell;
    std::vector<std::string> calls;
    // May stay empty, in which case calls are only recorded.
    std::function<void(const std::string&)> onCall;
};

TEST_F(ShellWindow, EveryMethodAndArgumentShapeArrivesAsTextOrIsDropped) {
    open(testPage(R"(
        ipc.ready();
        ipc.log('text');
        ipc.log();
        ipc.log(null);
        ipc.log(undefined);
        ipc.log(5); ipc.log(0.5); ipc.log(true); ipc.log({ a: 1 }); ipc.log(['a']);
        ipc.log(function () {}); ipc.log(10n); ipc.log(Symbol('s')); ipc.log(new Date(0));
        ipc.log('kept', 5, function () {}, 10n);
        ipc.saveConnectionDetails('u', 'n');
        ipc.saveConnectionDetails('u', undefined, 'p', null, 't', 'o', 'extra');
        ipc.saveConnectionDetails('u', 'n', 'p', 'k', 't', 17778);
        ipc.install(1);
        ipc.uninstall();
        ipc.log('\u00e9\u2713 \' " \\ %s\n');
        ipc.log(typeof ipc.log('returns at once'));
        ipc.log(String(Object.keys(ipc)));
        ipc.log('done');
    )"));
    bindAndRun();
    // The three log() entries come from no argument, null and undefined. Numbers, booleans,
    // objects, arrays, functions, big integers, symbols and dates drop the whole call, as does the
    // number in the sixth place of saveConnectionDetails. Past the declared count the type no
    // longer matters, so log('kept', 5, ...) and install(1) arrive. In the typeof line the inner
    // call is recorded first, and "undefined" after it shows that a call returns no value to the
    // page.
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "ready()", "log(text)", "log()", "log()", "log()", "log(kept)",
                         "saveConnectionDetails(u|n||||)", "saveConnectionDetails(u||p||t|o)",
                         "install()", "uninstall()", "log(\xC3\xA9\xE2\x9C\x93 ' \" \\ %s\n)",
                         "log(returns at once)", "log(undefined)",
                         "log(ready,log,saveConnectionDetails,install,uninstall)", "log(done)"}));
}

TEST_F(ShellWindow, ABurstOfCallsRunsInThePageOrder) {
    open(testPage(R"(
        for (var i = 0; i < 1000; i++) {
            if (i % 3 === 0) ipc.saveConnectionDetails(String(i)); else ipc.log(String(i));
        }
        ipc.log('done');
    )"));
    bindAndRun();
    // One thousand calls and the closing "done". The test stops here on a wrong count, because the
    // loop below indexes the list.
    ASSERT_EQ(calls.size(), 1001u);
    for (int i = 0; i < 1000; ++i) {
        // Every third call uses the other method, so the order must hold across methods and not
        // just within one. Call 3 is saveConnectionDetails(3|||||), one given argument and five
        // empty ones; call 4 is log(4).
        const std::string expected = i % 3 == 0
                                         ? "saveConnectionDetails(" + std::to_string(i) + "|||||)"
                                         : "log(" + std::to_string(i) + ")";
        ASSERT_EQ(calls[i], expected) << "call " << i;
    }
}

TEST_F(ShellWindow, EvaluateAndStyleSheetsRunInTheOrderGivenInThePageScope) {
    // Quotes, a backslash, line ends, a tab, multi-byte characters, U+2028 (which older JavaScript
    // treats as a line end inside a literal), a closing script tag and a format specifier: each
    // could break a script that is built from text.
    const std::string awkward =
        "it's \\ \"q\" \n\r\t \xC3\xA9 \xE2\x9C\x93 \xE2\x80\xA8 </script> %s";
    open(testPage(R"(
        window.installError = function (text) { ipc.log('installError:' + text); };
        window.installSuccess = function () { ipc.log('installSuccess'); };
        ipc.ready();
    )"));
    onCall = [&](const std::string& call) {
        // The scripts below cause log calls that come through here too. Without this check each of
        // them would queue the whole sequence again.
        if (call != "ready()") return;
        shell->AddStyleSheet("body { margin-top: 17px; }\n/* it's </style> \"q\" */");
        // The margin can be 17px only if the sheet added just before is already in force. The
        // second sheet has the same selector and comes later in the head, so it wins and the next
        // reading is 23px.
        shell->Evaluate("ipc.log(getComputedStyle(document.body).marginTop)");
        // Reads the style element back from the page, to show that the newline, the quotes and the
        // closing style tag in the CSS arrived as plain text.
        shell->Evaluate(
            "var last = document.head.lastElementChild; "
            "ipc.log(last.tagName + ':' + last.textContent)");
        shell->AddStyleSheet("body { margin-top: 23px; }");
        shell->Evaluate("ipc.log(getComputedStyle(document.body).marginTop)");
        // A top-level var becomes a property of window only when the script runs in the page's
        // global scope. Inside a wrapping function the next line would log "undefined".
        shell->Evaluate("var declared = 'global'");
        shell->Evaluate("ipc.log(window.declared)");
        shell->Evaluate("ipc.log(" + ScriptStringLiteral(awkward) + ")");
        shell->Evaluate("installError(" + ScriptStringLiteral(awkward) + ")");
        shell->Evaluate("installSuccess()");
        // The "done" that follows must still run; if the exception stopped it, the window would
        // stay open until the watchdog ended the process.
        shell->Evaluate("throw new Error('a failing script stops nothing else')");
        shell->Evaluate("ipc.log('done')");
    };
    bindAndRun();
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "ready()", "log(17px)",
                         "log(STYLE:body { margin-top: 17px; }\n/* it's </style> \"q\" */)",
                         "log(23px)", "log(global)", "log(" + awkward + ")",
                         "log(installError:" + awkward + ")", "log(installSuccess)", "log(done)"}));
}

TEST_F(ShellWindow, ConfirmationIsAnsweredByThePresenterBothWays) {
    open(testPage(R"(
        var first = confirm('Install now?');
        var second = confirm('Really UNINSTALL?');
        ipc.log(String(first));
        ipc.log(String(second));
        ipc.log('done');
    )"));
    std::vector<std::string> questions;
    // confirm() holds the page's script until the presenter returns, so the second question is
    // asked only after the first has its answer.
    shell->SetConfirmPresenter([&](const std::string& question) {
        questions.push_back(question);
        return question == "Install now?";
    });
    bindAndRun();
    EXPECT_EQ(questions, (std::vector<std::string>{"Install now?", "Really UNINSTALL?"}));
    EXPECT_EQ(calls, (std::vector<std::string>{"log(true)", "log(false)", "log(done)"}));
}

TEST_F(ShellWindow, NativeAlertAnswersOkWithReturnAndCancelWithEscape) {
    open(testPage(R"(
        ipc.log(String(confirm('Are you sure?')));
        ipc.log(String(confirm('Are you sure?')));
        ipc.log('done');
    )"));
    // Run occupies the test's own thread, so the user's keys have to come from another one.
    std::thread user([] {
        const auto main = testing::WaitForWindow(kTitle);
        for (const char* key : {"Return", "Escape"}) {
            // The alert is a second visible window of this same process, so it is told apart by
            // excluding the main window's id.
            const auto alert = testing::WaitForOtherWindowOf(::getpid(), main);
            if (!alert) return;
            testing::PointerTo(alert, 20, 20);
            if (std::string(key) == "Return") testing::Screenshot(alert, "shell-native-alert");
            testing::PressKey(key);
            // Waits for the answered alert to disappear, sleeping up to 100 times 50 ms. Otherwise
            // the next round could find the same alert again and send it Escape instead of the
            // second one.
            for (int i = 0; i < 100 && testing::WindowExists(alert); ++i)
                std::this_thread::sleep_for(50ms);
        }
    });
    bindAndRun();
    user.join();
    EXPECT_EQ(calls, (std::vector<std::string>{"log(true)", "log(false)", "log(done)"}));
}

// The object must reach the document the window finally shows, whenever the binding happens.
enum class BindTime { BeforeTheLoop, FromTheLoop, AfterTheLoad };

// Adds the moment of binding as a parameter to the window fixture, so one test body covers all
// three moments.
class ShellBindTime : public ShellWindow, public ::testing::WithParamInterface<BindTime> {};

TEST_P(ShellBindTime, ObjectIsPresentInThePageAndAfterItReloads) {
    // The reload gives the page a new document, which must find the object again. Pages from
    // data URLs cannot be navigated to, not even reloaded, so this one comes from a file.
    const auto file = std::filesystem::path(ORVELLA_BINARY_DIR) / "tests" / "window" /
                      ("reloaded-page-" + std::to_string(::getpid()) + ".html");
    // A second object, bound before the loop, reports the end of each load: the proof that a
    // binding after it comes after the load.
    std::ofstream(file) << testPage("ipc.log('loaded');",
                                    "(function report() { if (window.probe) probe.loaded(); "
                                    "else setTimeout(report, 10); })();");
    auto created = CreateWindow(windowShowing("file://" + file.string()));
    ASSERT_TRUE(created) << created.error().why;
    shell = std::move(*created);
    int loads = 0;
    // The only call this page makes on ipc is log('loaded'), once per document. The first one
    // reloads the page and the second closes the window, so exactly two entries mean that both
    // documents found the object.
    onCall = [&](const std::string&) {
        shell->Evaluate(++loads == 1 ? "location.reload()" : "window.close()");
    };
    std::thread late;
    switch (GetParam()) {
        case BindTime::BeforeTheLoop:
            shell->Bind("ipc", recordingBridge());
            break;
        case BindTime::FromTheLoop:
            // Queued before Run, so the binding happens once the loop is turning.
            shell->Dispatch([this] { shell->Bind("ipc", recordingBridge()); });
            break;
        case BindTime::AfterTheLoad: {
            // The handler is stored in a copyable function while a promise can only be moved, so
            // the promise and the flag are held through shared pointers.
            auto loaded = std::make_shared<std::promise<void>>();
            auto reported = std::make_shared<bool>(false);
            shell->Bind(
                "probe",
                HostObject{{{"loaded", 0, [loaded, reported](const std::vector<std::string>&) {
                                 // The reloaded page reports again, and setting a promise twice
                                 // throws. The exchange returns false on the first report, which
                                 // sets the promise, and true on later ones, which do nothing.
                                 if (!std::exchange(*reported, true)) loaded->set_value();
                             }}}});
            // From another thread, as Dispatch allows.
            late = std::thread([this, done = loaded->get_future()] {
                done.wait();
                shell->Dispatch([this] { shell->Bind("ipc", recordingBridge()); });
            });
            break;
        }
    }
    shell->Run();
    // Only the AfterTheLoad case starts this thread. The page logs nothing until that thread has
    // dispatched the binding, so after a normal run the join has nothing left to wait for.
    if (late.joinable()) late.join();
    std::filesystem::remove(file);
    EXPECT_EQ(calls, (std::vector<std::string>{"log(loaded)", "log(loaded)"}));
}

// Gives each case a readable suffix in the test's name, where GoogleTest would otherwise number
// them. The suffix may hold only letters, digits and underscores.
std::string bindTimeName(const ::testing::TestParamInfo<BindTime>& param) {
    switch (param.param) {
        case BindTime::BeforeTheLoop:
            return "BeforeTheLoop";
        case BindTime::FromTheLoop:
            return "FromTheLoop";
        case BindTime::AfterTheLoad:
            return "AfterTheLoad";
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(Binding, ShellBindTime,
                         ::testing::Values(BindTime::BeforeTheLoop, BindTime::FromTheLoop,
                                           BindTime::AfterTheLoad),
                         bindTimeName);

TEST_F(ShellWindow, FixedSizeCentredWindowWhoseClosingEndsTheLoop) {
    open(testPage("ipc.ready();"));
    std::atomic<bool> closeRequested = false;
    testing::Geometry geometry;
    std::string hints;
    // The geometry and hints are plain variables written by this thread; the test reads them only
    // after the join.
    std::thread user([&] {
        const auto window = testing::WaitForWindow(kTitle);
        if (!window) return;
        // Both measurements come before the close request, because afterwards the window may be
        // gone.
        geometry = testing::WindowGeometry(window);
        hints = testing::SizeHints(window);
        closeRequested = true;
        testing::RequestClose(window);
    });
    bindAndRun();
    user.join();
    EXPECT_TRUE(closeRequested) << "the window never appeared";
    EXPECT_EQ(geometry.width, 800);
    EXPECT_EQ(geometry.height, 600);
    const auto screen = testing::RunCommand("xdotool getdisplaygeometry").out;
    // A centred window leaves equal margins, so twice its offset plus its size is the screen's
    // size. On a 1280 by 720 screen x is 240 and y is 60: 2 * 240 + 800 = 1280 and 2 * 60 + 600 =
    // 720.
    EXPECT_EQ(screen, std::to_string(2 * geometry.x + 800) + " " +
                          std::to_string(2 * geometry.y + 600) + "\n");
    // X has no plain "not resizable" hint; equal minimum and maximum sizes express it.
    EXPECT_NE(hints.find("minimum size: 800 by 600"), std::string::npos) << hints;
    EXPECT_NE(hints.find("maximum size: 800 by 600"), std::string::npos) << hints;
}

}  // namespace
}  // namespace orvella::window
