// Driving windows on the test's X display (Xvfb) from outside, as a user would: finding them,
// measuring them, moving the pointer, typing, clicking, closing and photographing them. Each
// command is bounded in time, so a missing window fails the test instead of hanging it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvella::testing {

// Ends the test process when a test takes longer than its limit: a stuck dialog or event loop
// must not hang the run.
class Watchdog {
  public:
    explicit Watchdog(std::chrono::seconds limit);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

  private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

struct CommandResult {
    int status = -1;
    std::string out;
};
// Runs `command` through the shell, ended after `seconds`.
CommandResult RunCommand(const std::string& command, int seconds = 20);

using WindowId = unsigned long;

// The first visible window titled exactly `title`, waiting up to `seconds` for it; 0 if none.
WindowId WaitForWindow(const std::string& title, int seconds = 20);
// The visible windows of process `pid` other than `except`, waiting up to `seconds` for one.
WindowId WaitForOtherWindowOf(pid_t pid, WindowId except, int seconds = 20);
bool WindowExists(WindowId window);

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};
Geometry WindowGeometry(WindowId window);
// The WM_NORMAL_HINTS text of the window, as xprop prints it.
std::string SizeHints(WindowId window);

// Moves the pointer to (x, y) inside `window`; without a window manager this also gives it the
// keyboard focus.
void PointerTo(WindowId window, int x, int y);
void Click(WindowId window, int x, int y);
void TypeText(const std::string& text);
void PressKey(const std::string& key);

// Three clicks at (x, y): selects the paragraph there.
void TripleClick(WindowId window, int x, int y);
// The text of the primary selection (what is selected on the screen), empty if none.
std::string PrimarySelection();

struct Colour {
    int red = 0, green = 0, blue = 0;
};
// The colour of one pixel of the window; throws std::runtime_error when it cannot be read.
Colour PixelAt(WindowId window, int x, int y);

// Asks the window to close as a window manager's close button does (WM_DELETE_WINDOW).
void RequestClose(WindowId window);

// Saves a picture of the window's area of the screen as <build dir>/artifacts/window/<name>.png.
void Screenshot(WindowId window, const std::string& name);

}  // namespace orvella::testing
