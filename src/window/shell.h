// The window shell: one native window whose whole content is a web view, with the few operations
// the installer needs. The portable part (binding host objects, style sheets, the order of bridge
// calls, holding calls while a confirmation is open) lives here; each platform supplies the
// protected hooks in one file of its own (shell_gtk.cpp for GTK 3 + WebKitGTK 4.1).
//
// Thread-safety: Dispatch may be called from any thread; every other member only on the UI (main)
// thread, which is also where queued functions, bridge calls and confirmation requests run.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "window/binding.h"
#include "window/call_queue.h"

namespace orvella::window {

struct WindowSettings {
    std::string title;
    std::string url;  // the page loaded at once
    int width = 800;  // of the content area
    int height = 600;
    bool resizable = false;
    bool developerTools = false;
};

// Answers the page's confirmation request: true for OK, false for Cancel.
using ConfirmPresenter = std::function<bool(const std::string& question)>;

class Shell {
  public:
    virtual ~Shell() = default;
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // Queues `task` to run later on the UI thread, after the running callback has returned;
    // queued tasks run in the order queued. Returns at once.
    void Dispatch(std::function<void()> task) { dispatchImpl(std::move(task)); }

    // Gives the page, in its current document and in every document loaded later, a global
    // `name` whose methods post to `object`. Calls run on the UI thread one at a time, in the
    // order the page made them, each after the callback that received it has returned.
    void Bind(const std::string& name, HostObject object);

    // Runs `script` in the page's global scope after everything submitted earlier through
    // Evaluate or AddStyleSheet. Neither a result nor an error comes back.
    void Evaluate(std::string_view script) { evaluateImpl(script); }

    // Appends a style element holding `css` as the last child of the document head.
    void AddStyleSheet(std::string_view css);

    // Processes events, queued tasks and bridge calls until the window has been closed.
    void Run() { runImpl(); }

    // Quits the application; the process ends.
    [[noreturn]] void Terminate() {
        terminateImpl();
        std::unreachable();
    }

    // The page's confirmation request: asks the presenter (by default the native alert) while
    // bridge calls are held, and returns its answer.
    bool AnswerConfirmation(const std::string& question);

    // Replaces the native alert, for tests; an empty presenter restores it.
    void SetConfirmPresenter(ConfirmPresenter presenter) { presenter_ = std::move(presenter); }

  protected:
    Shell();

    // The platform hands every text the page posts to the message handler `name` to this.
    void ReceiveMessage(const std::string& name, std::string_view message);

    // The script expression of a function of one text that posts it to the handler `name`.
    static std::string PostFunction(std::string_view name);

    virtual void dispatchImpl(std::function<void()> task) = 0;
    // Registers the message handler `name` and makes `pageScript` run at the start of every
    // document and once now in the current one.
    virtual void bindImpl(const std::string& name, const std::string& pageScript) = 0;
    virtual void evaluateImpl(std::string_view script) = 0;
    virtual void runImpl() = 0;
    [[noreturn]] virtual void terminateImpl() = 0;
    // The native modal alert: caution icon, the question, "OK" (default) and "Cancel".
    virtual bool confirmImpl(const std::string& question) = 0;

  private:
    std::map<std::string, HostObject, std::less<>> objects_;
    CallQueue calls_;
    ConfirmPresenter presenter_;
};

// Why no window opened, for the caller to show: empty when no window system could be reached (a
// session without a display, where the command line is the expected face), else one sentence
// such as "this build has no installer window; the command line runs instead."
struct NoWindow {
    std::string why;
};

// Creates the window with `settings`, shown centred and brought to the front, and starts loading
// its page. Returns why not, having done nothing, when no window system can be reached, the
// backend cannot be loaded or the build has no window backend. Each backend defines it:
// window_module.cpp for a backend in a loadable module (GTK), shell_none.cpp for a build without
// a window.
std::expected<std::unique_ptr<Shell>, NoWindow> CreateWindow(const WindowSettings& settings);

}  // namespace orvella::window
