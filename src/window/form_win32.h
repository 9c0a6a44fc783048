// The installer's form as a native Windows window on user32 and comctl32: labelled text fields,
// Install and Uninstall, a progress bar with its text, the outcome with its hint and, when offered,
// a "Send a test alert" button beside it, and a panel for an untrusted certificate. It knows
// nothing of settings or workflows: the installer window (gui/installer_window_win32.cpp) fills it
// and answers its buttons. Control IDs are those of window/form_ids_win32.h.
//
// The client area is 800 x 600 at 96 dots per inch, scaled for the monitor's DPI (the executable
// declares itself per-monitor DPI aware) and laid out again when the window moves to a monitor of
// another DPI; text uses the system's message font at that DPI. Tab moves through the fields and
// buttons, Enter presses Install, Escape asks to close.
//
// Thread-safety: Post may be called from any thread; every other member only on the thread that
// created the form, which runs its message loop (Run).
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvella::window {

struct FormProcedure;

struct FormField {
    std::string label;  // shown above the field
    std::string cue;    // shown in the empty field
    std::string text;   // the field's text at start
    bool masked = false;
    bool required = false;  // Install and Uninstall stay disabled while it is empty
};

struct FormDescription {
    std::string title;
    std::vector<FormField> fields;
};

// What the form asks of its owner; each runs on the form's thread.
struct FormActions {
    std::function<void()> install;
    std::function<void()> uninstall;
    std::function<void()> trustCertificate;
    std::function<void()> sendTestAlert;
    // Asked when the person closes the window (the close box, Alt-F4, Escape); true lets it close.
    std::function<bool()> mayClose;
};

class Form {
  public:
    // Creates the window, hidden; nothing when the system refuses (no desktop to show it on).
    static std::unique_ptr<Form> Create(const FormDescription& description, FormActions actions);
    ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    // Shows the window centred on its monitor and brings it to the front.
    void Show();
    // Processes messages until the window has been closed.
    void Run();

    // Queues `task` to run on the form's thread; tasks run in the order queued. Any thread.
    void Post(std::function<void()> task);

    std::string FieldText(std::size_t field) const;
    // While locked the fields and the buttons take no input.
    void SetLocked(bool locked);
    // The progress text, and `done` of `total` in the bar; a total of 0 runs the bar without a
    // count.
    void ShowProgress(const std::string& text, std::size_t done, std::size_t total);
    // The outcome's text and its hint (empty for none); hides the progress.
    void ShowOutcome(const std::string& text, const std::string& hint, bool failed);
    // Hides the progress, the outcome, the test alert button and the certificate panel.
    void ClearOutcome();
    // Shows "Send a test alert" beside the outcome, until the next progress or ClearOutcome.
    void OfferTestAlert();
    void ShowCertificate(const std::string& sha256, const std::string& subject);
    void HideCertificate();
    // A modal question with "OK" (the default) and "Cancel"; true for OK.
    bool Confirm(const std::string& question);

    struct Native;  // the window's handles, fonts and layout

  private:
    friend struct FormProcedure;  // the window procedure
    explicit Form(std::unique_ptr<Native> native);
    void runPosted();

    std::unique_ptr<Native> native_;
    void* postTo_ = nullptr;  // the window (HWND), kept after it is destroyed for late Posts
    std::mutex mutex_;
    std::deque<std::function<void()>> posted_;  // guarded by mutex_
};

}  // namespace orvella::window
