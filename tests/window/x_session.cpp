/*
 * Drives and inspects X windows mostly by running xdotool, xwininfo, xprop and ImageMagick's
 * import through RunCommand and parsing the text they print. The two searches yield a window id,
 * or 0 when nothing turns up in time, and the other functions take that id. Reading the primary
 * selection and asking a window to close use Xlib directly, each on a display connection of its
 * own that it opens and closes. No state is kept between calls, so a test can call these from a
 * thread beside the one running its event loop. The watchdog stands apart and only guards the
 * length of a test.
 */
#include "x_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>

namespace orvella::testing {

Watchdog::Watchdog(std::chrono::seconds limit) {
    thread_ = std::thread([this, limit] {
        std::unique_lock lock(mutex_);
        // The predicate covers early wake-ups and a test that finished before the wait began. On a
        // timeout _Exit ends the process at once, without destructors, because the test's thread
        // may be stuck and could never be joined.
        if (!done_.wait_for(lock, limit, [this] { return finished_; })) {
            std::fprintf(stderr, "watchdog: the test did not end within %lld s\n",
                         static_cast<long long>(limit.count()));
            std::_Exit(3);
        }
    });
}

Watchdog::~Watchdog() {
    {
        // The lock is released before the join: the waiting thread needs the mutex to wake up and
        // leave, so joining with it held would deadlock.
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    done_.notify_all();
    thread_.join();
}

CommandResult RunCommand(const std::string& command, int seconds) {
    // The command stands between single quotes, so it must contain none itself; callers quote with
    // double quotes. Error output is discarded, and callers judge by the status or by empty
    // output.
    const std::string bounded = fmt::format("timeout {} sh -c '{}' 2>/dev/null", seconds, command);
    CommandResult result;
    FILE* pipe = ::popen(bounded.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run " + command);
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) result.out.append(buffer, n);
    const int status = ::pclose(pipe);
    // When the time runs out, timeout itself exits with 124, so a command cut short also reports a
    // status other than 0.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

namespace {

// xdotool prints one decimal id per line, so "123\n456\n" gives 123 and 456. Blank lines are
// skipped because stoul throws on them.
std::vector<WindowId> windowIds(const std::string& text) {
    std::vector<WindowId> ids;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) ids.push_back(std::stoul(line));
    return ids;
}

// Takes the first match, and case matters: "Width:" does not match "Border width:". stoi skips the
// spaces and stops after the digits, so "Width: 800" gives 800.
int fieldAfter(const std::string& text, const std::string& label) {
    auto at = text.find(label);
    if (at == std::string::npos) throw std::runtime_error("no " + label + " in " + text);
    return std::stoi(text.substr(at + label.size()));
}

}  // namespace

WindowId WaitForWindow(const std::string& title, int seconds) {
    // With --sync xdotool itself waits for a match, and the time limit ends that wait, leaving
    // empty output and so 0. The title is used as a regular expression, anchored to match the
    // whole name.
    auto found = RunCommand(
        fmt::format("xdotool search --sync --onlyvisible --name \"^{}$\"", title), seconds);
    auto ids = windowIds(found.out);
    return ids.empty() ? 0 : ids.front();
}

WindowId WaitForOtherWindowOf(pid_t pid, WindowId except, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // Polls instead of using --sync, which would be satisfied at once by the excluded window. The
    // deadline is checked between searches, so the last one may run a little past it.
    while (std::chrono::steady_clock::now() < deadline) {
        auto found = RunCommand(fmt::format("xdotool search --onlyvisible --pid {}", pid), 5);
        for (WindowId id : windowIds(found.out))
            if (id != except) return id;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}

bool WindowExists(WindowId window) {
    return RunCommand(fmt::format("xwininfo -id {}", window), 5).status == 0;
}

Geometry WindowGeometry(WindowId window) {
    // One reading supplies all four numbers, so they belong to the same moment. If the window is
    // gone the output is empty and fieldAfter throws.
    auto info = RunCommand(fmt::format("xwininfo -id {}", window), 5).out;
    return Geometry{fieldAfter(info, "Absolute upper-left X:"),
                    fieldAfter(info, "Absolute upper-left Y:"), fieldAfter(info, "Width:"),
                    fieldAfter(info, "Height:")};
}

std::string SizeHints(WindowId window) {
    return RunCommand(fmt::format("xprop -id {} WM_NORMAL_HINTS", window), 5).out;
}

void PointerTo(WindowId window, int x, int y) {
    RunCommand(fmt::format("xdotool mousemove --window {} {} {}", window, x, y), 5);
    // Let the pointer's crossing event reach the client before keys follow.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

void Click(WindowId window, int x, int y) {
    PointerTo(window, x, y);
    RunCommand("xdotool click 1", 5);
}

void TypeText(const std::string& text) {
    // The text sits in double quotes, where the shell still interprets dollar signs, backquotes,
    // backslashes and quotes. The -- keeps text that starts with a dash from being read as an
    // option.
    RunCommand(fmt::format("xdotool type --delay 5 -- \"{}\"", text), 30);
}

void PressKey(const std::string& key) {
    RunCommand("xdotool key " + key, 5);
}

void TripleClick(WindowId window, int x, int y) {
    PointerTo(window, x, y);
    // The clicks follow each other after 80 ms, close enough to count as one triple click.
    RunCommand("xdotool click --repeat 3 --delay 80 1", 5);
}

std::string PrimarySelection() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) throw std::runtime_error("cannot open the display");
    // The selection's owner delivers the text as a property on a window of the asker, so this one
    // exists only to receive it and is never shown.
    Window requestor =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom property = XInternAtom(display, "ORVELLA_TEST_SELECTION", False);
    XConvertSelection(display, XA_PRIMARY, XInternAtom(display, "UTF8_STRING", False), property,
                      requestor, CurrentTime);
    XFlush(display);
    std::string text;
    bool answered = false;
    // Allows about five seconds, 250 rounds of 20 ms, for the owner to answer; after that the text
    // stays empty.
    for (int i = 0; i < 250 && !answered; ++i) {
        while (XPending(display) && !answered) {
            XEvent event;
            XNextEvent(display, &event);
            answered = event.type == SelectionNotify;
            // A reply without a property means that nothing is selected or that the owner cannot
            // give UTF-8. That still counts as an answer and leaves the text empty.
            if (answered && event.xselection.property != None) {
                Atom type;
                int format;
                unsigned long items, after;
                unsigned char* data = nullptr;
                // The length counts 32-bit units, so up to 4 MiB is read. UTF-8 text comes in
                // 8-bit items, which makes the item count its length in bytes.
                XGetWindowProperty(display, requestor, property, 0, 1 << 20, False, AnyPropertyType,
                                   &type, &format, &items, &after, &data);
                if (data) text.assign(reinterpret_cast<char*>(data), items);
                if (data) XFree(data);
            }
        }
        if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XDestroyWindow(display, requestor);
    XCloseDisplay(display);
    return text;
}

Colour PixelAt(WindowId window, int x, int y) {
    auto out =
        RunCommand(fmt::format("import -window {} -crop 1x1+{}+{} -depth 8 txt:-", window, x, y),
                   20)
            .out;
    // A failed read is no colour at all: answering black would pass any check for "not blue".
    const auto at = out.find("0,0:");
    // The output's header line starts with a # of its own, so the search for the colour begins at
    // the pixel's line.
    const auto hash = at == std::string::npos ? at : out.find('#', at);
    if (hash == std::string::npos || hash + 7 > out.size()) {
        throw std::runtime_error(
            fmt::format("cannot read pixel {},{} of window {}: {}", x, y, window, out));
    }
    // Each channel is two hex digits after the #. For #1A2B3C, channel(1) reads "2B", which is 43.
    auto channel = [&](int i) { return std::stoi(out.substr(hash + 1 + 2 * i, 2), nullptr, 16); };
    return Colour{channel(0), channel(1), channel(2)};
}

void RequestClose(WindowId window) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) throw std::runtime_error("cannot open the display");
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the message goes to the client that created the window, which may
    // then close it in its own way. The flush sends it before the connection closes.
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
}

void Screenshot(WindowId window, const std::string& name) {
    const std::filesystem::path dir =
        std::filesystem::path(ORVELLA_BINARY_DIR) / "artifacts" / "window";
    std::filesystem::create_directories(dir);
    // Taken from the screen, so that a dialog in front of the window is in the picture too.
    const Geometry at = WindowGeometry(window);
    RunCommand(fmt::format("import -window root -crop {}x{}+{}+{} +repage {}", at.width, at.height,
                           at.x, at.y, (dir / (name + ".png")).string()),
               20);
}

}  // namespace orvella::testing
