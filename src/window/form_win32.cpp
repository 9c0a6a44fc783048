/*
 * Shows the installer as a plain Win32 window and passes the user's clicks to the callbacks in
 * FormActions. Create makes the Form first and hands its pointer to the window, so that the window
 * procedure can reach the Native state the form's methods work on. The controls belong to the
 * thread that calls Create and Run; another thread goes through Post, which queues a task and
 * wakes the window to run it. Lengths are written for 96 dots per inch and scaled on use, so a DPI
 * change needs only new fonts and a new layout. Destroying the window ends Run.
 */
#include "window/form_win32.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <climits>
#include <utility>

#include "platform/wide_text_win.h"
#include "window/form_ids_win32.h"

namespace orvella::window {

using platform::Utf8FromWide;
using platform::WideFromUtf8;

namespace {

constexpr wchar_t kWindowClass[] = L"OrvellaInstallerForm";
// Tells the window that `posted_` has tasks. Messages from WM_APP up are left to applications, so
// it cannot clash with the system's or a control's own.
constexpr UINT kPostedMessage = WM_APP + 1;
// The client area at 96 dots per inch.
constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kMargin = 24;
constexpr int kRowHeight = 58;
constexpr int kFieldsTop = 64;
constexpr int kTestAlertWidth = 160;  // the test alert button, right of the outcome
constexpr int kOutcomeColour = RGB(0x1b, 0x5e, 0x20);
constexpr int kFailureColour = RGB(0xb7, 0x1c, 0x1c);

// A field takes the whole row or, beside another, half of it; the page's rows.
struct Place {
    int row;
    int column;  // 0 or 1
    bool wide;
};
// Gives the grid cell of one field; layout turns it into coordinates. `count` must be greater than
// `field`.
Place placeOf(std::size_t field, std::size_t count) {
    // First and last alone on their rows, the others two by two between them.
    if (field == 0) return {0, 0, true};
    // The fields between the first and the last fill (count - 2) / 2 rows, rounded up, below row
    // 0. With six fields, 1 and 2 share row 1, 3 and 4 share row 2, and field 5 lands on (6 - 2 +
    // 1) / 2 + 1 = 3.
    if (field + 1 == count) return {static_cast<int>((count - 2 + 1) / 2) + 1, 0, true};
    return {static_cast<int>((field + 1) / 2), static_cast<int>((field - 1) % 2), false};
}

}  // namespace

// The window, its controls and what the form remembers between calls. The controls are children
// and die with the window; the two fonts are the form's own and must be deleted.
struct Form::Native {
    HWND window = nullptr;
    HWND heading = nullptr;
    // `labels`, `fields` and `required` run in parallel: the same index means the same field of
    // the description.
    std::vector<HWND> labels;
    std::vector<HWND> fields;
    std::vector<bool> required;
    HWND install = nullptr;
    HWND uninstall = nullptr;
    HWND progress = nullptr;
    HWND status = nullptr;
    HWND outcome = nullptr;
    HWND hint = nullptr;
    HWND testAlert = nullptr;
    HWND panel = nullptr;
    HWND notice = nullptr;
    HWND fingerprint = nullptr;
    HWND subject = nullptr;
    HWND trust = nullptr;
    HWND closeCertificate = nullptr;
    HFONT font = nullptr;
    HFONT headingFont = nullptr;
    UINT dpi = USER_DEFAULT_SCREEN_DPI;
    // Set while a workflow runs. updateButtons reads it, so it has to change before that call.
    bool locked = false;
    bool offeringTestAlert = false;  // the test alert button shows beside the outcome
    HWND focusBeforeLock = nullptr;  // given back when the form takes input again
    // Picks the outcome's colour when WM_CTLCOLORSTATIC asks for it.
    bool failed = false;
    // Whether the progress bar has the marquee style now, so that ShowProgress switches it only on
    // a change.
    bool marquee = false;
    std::wstring title;
    FormActions actions;

    // MulDiv rounds to the nearest pixel and keeps the product from overflowing: at 144 dots per
    // inch, 24 becomes 36.
    int scaled(int length) const { return MulDiv(length, static_cast<int>(dpi), 96); }
    void place(HWND control, int x, int y, int width, int height) const {
        ::SetWindowPos(control, nullptr, scaled(x), scaled(y), scaled(width), scaled(height),
                       SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // Creates a control with no size; layout places it later. `window` must exist already, and a
    // control stays hidden unless `style` has WS_VISIBLE.
    HWND child(const wchar_t* windowClass, const std::wstring& text, DWORD style, int id,
               DWORD extendedStyle = 0) const {
        return ::CreateWindowExW(extendedStyle, windowClass, text.c_str(), WS_CHILD | style, 0, 0,
                                 0, 0, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 ::GetModuleHandleW(nullptr), nullptr);
    }

    // The system's message font at the window's DPI, and the heading's, larger and bold.
    void makeFonts() {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        ::SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi);
        // The old font is kept until the controls have the new one: WM_SETFONT does not hand over
        // ownership, and a control must not be left with a deleted font.
        HFONT oldFont = std::exchange(font, ::CreateFontIndirectW(&metrics.lfMessageFont));
        LOGFONTW large = metrics.lfMessageFont;
        // The height is scaled with its sign, which for a character height is negative: -12
        // becomes -18.
        large.lfHeight = large.lfHeight * 3 / 2;
        large.lfWeight = FW_BOLD;
        HFONT oldHeading = std::exchange(headingFont, ::CreateFontIndirectW(&large));
        ::EnumChildWindows(
            window,
            [](HWND control, LPARAM self) -> BOOL {
                auto* native = reinterpret_cast<Native*>(self);
                HFONT chosen = control == native->heading ? native->headingFont : native->font;
                ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(chosen), TRUE);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(this));
        if (oldFont) ::DeleteObject(oldFont);
        if (oldHeading) ::DeleteObject(oldHeading);
    }

    // Places every control from the constants, the DPI and `offeringTestAlert`, so it has to run
    // again after either of the last two changes. Hidden controls are placed too and need no
    // layout when they are shown.
    void layout() const {
        place(heading, kMargin, 16, kWidth - 2 * kMargin, 32);
        // Three margins, left, middle and right, leave (800 - 72) / 2 = 364 for each half. The
        // right column then starts at 24 + 364 + 24 = 412 and ends at 776, one margin from the
        // edge.
        const int half = (kWidth - 3 * kMargin) / 2;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            Place at = placeOf(i, fields.size());
            const int x = kMargin + at.column * (half + kMargin);
            const int width = at.wide ? kWidth - 2 * kMargin : half;
            const int y = kFieldsTop + at.row * kRowHeight;
            place(labels[i], x, y, width, 20);
            place(fields[i], x, y + 22, width, 26);
        }
        // With six fields, 6 / 2 + 1 = 4 rows of 58 end at 64 + 232 = 296, and the buttons start
        // at 302.
        const int buttons = kFieldsTop + (static_cast<int>(fields.size()) / 2 + 1) * kRowHeight + 6;
        place(install, kMargin, buttons, 120, 32);
        place(uninstall, kMargin + 132, buttons, 120, 32);
        const int below = buttons + 48;
        place(progress, kMargin, below + 2, 220, 18);
        place(status, kMargin + 232, below, kWidth - 2 * kMargin - 232, 22);
        // The outcome leaves room at its right for the test alert button when that shows.
        const int outcomeWidth =
            kWidth - 2 * kMargin - (offeringTestAlert ? kTestAlertWidth + 12 : 0);
        place(outcome, kMargin, below, outcomeWidth, 44);
        place(testAlert, kWidth - kMargin - kTestAlertWidth, below - 4, kTestAlertWidth, 28);
        place(hint, kMargin, below + 46, kWidth - 2 * kMargin, 44);
        // The panel takes what is left of the client area less 12. With six fields `below` is 350,
        // so the panel starts at 446 and is 142 high.
        const int panelTop = below + 96;
        place(panel, kMargin, panelTop, kWidth - 2 * kMargin, kHeight - panelTop - 12);
        place(notice, kMargin + 16, panelTop + 24, kWidth - 2 * kMargin - 32, 20);
        place(fingerprint, kMargin + 16, panelTop + 46, kWidth - 2 * kMargin - 32, 20);
        place(subject, kMargin + 16, panelTop + 68, kWidth - 2 * kMargin - 32, 20);
        place(trust, kMargin + 16, panelTop + 94, 180, 28);
        place(closeCertificate, kMargin + 208, panelTop + 94, 100, 28);
    }

    // Install and Uninstall take input when no workflow runs and every required field has text.
    void updateButtons() const {
        bool complete = true;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            // Only the length counts, so a field holding nothing but spaces is taken as filled.
            if (required[i] && ::GetWindowTextLengthW(fields[i]) == 0) complete = false;
        }
        ::EnableWindow(install, !locked && complete);
        ::EnableWindow(uninstall, !locked && complete);
        ::EnableWindow(testAlert, !locked);
    }

    void showTestAlert(bool shown) {
        // The focus moves before the button disappears, so that the keyboard is not left on a
        // control nobody can see.
        if (!shown && ::GetFocus() == testAlert) ::SetFocus(install);
        offeringTestAlert = shown;
        ::ShowWindow(testAlert, shown ? SW_SHOW : SW_HIDE);
        // The outcome gives up or takes back the button's space: it is 752 wide alone and 752 -
        // 172 = 580 beside the button, which leaves a gap of 12.
        layout();
    }

    void sizeWindow() const {
        // Starts from the client area and lets the system add the caption and borders for this
        // DPI, so that the controls get the full 800 by 600, scaled.
        RECT frame{0, 0, scaled(kWidth), scaled(kHeight)};
        const DWORD style = static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE));
        const DWORD extended = static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE));
        ::AdjustWindowRectExForDpi(&frame, style, FALSE, extended, dpi);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
        const RECT& work = monitor.rcWork;
        const int width = frame.right - frame.left;
        const int height = frame.bottom - frame.top;
        // Centres the window in the monitor's work area. Where the window is larger, the
        // difference is negative and counts as 0, so its top left corner, and with it the caption,
        // stays in view.
        const int x = work.left + std::max(0L, (work.right - work.left - width) / 2);
        const int y = work.top + std::max(0L, (work.bottom - work.top - height) / 2);
        ::SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
};

namespace {

// Null until WM_NCCREATE has stored the pointer. The window does not own the form, so the form has
// to outlive it.
Form* formOf(HWND window) {
    return reinterpret_cast<Form*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

}  // namespace

// The window procedure, a friend of the form: it reaches the form's Native and its posted tasks.
struct FormProcedure {
    static LRESULT CALLBACK handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

Form::Form(std::unique_ptr<Native> native) : native_(std::move(native)) {}

// The window goes first, while the fonts its controls use still exist. DestroyWindow calls the
// window procedure before it returns, and that still finds `native_`, because members are
// destroyed only after this body. A window the user has closed is already null here.
Form::~Form() {
    if (native_->window) ::DestroyWindow(native_->window);
    if (native_->font) ::DeleteObject(native_->font);
    if (native_->headingFont) ::DeleteObject(native_->headingFont);
}

namespace {

ATOM registerClass(WNDPROC procedure) {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    // The executable's icon (resource 1), where it has one; the system's otherwise.
    windowClass.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(1));
    if (!windowClass.hIcon) windowClass.hIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
    // May be null when there is no such icon; the system then makes the small icon from `hIcon`.
    windowClass.hIconSm = static_cast<HICON>(
        ::LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                     ::GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // A class background may be a system colour's index plus one instead of a real brush; such a
    // value needs no deleting.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kWindowClass;
    return ::RegisterClassExW(&windowClass);
}

// Tab follows the order in which the controls are created here, and `place` keeps it with
// SWP_NOZORDER. Each label comes just before its field, where accessibility tools look for an edit
// control's name.
void makeControls(Form::Native& n, const FormDescription& description) {
    n.heading = n.child(L"STATIC", n.title, WS_VISIBLE | SS_LEFT, 100);
    for (std::size_t i = 0; i < description.fields.size(); ++i) {
        const FormField& field = description.fields[i];
        // The first field gets 101 and its label 201. Up to 100 fields fit: their labels then end
        // at 300, just below kUninstall.
        const int id = form_ids::kFirstField + static_cast<int>(i);
        n.labels.push_back(n.child(L"STATIC", WideFromUtf8(field.label),
                                   WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                                   id + form_ids::kLabelOffset));
        DWORD style = WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | (field.masked ? ES_PASSWORD : 0);
        HWND edit = n.child(L"EDIT", WideFromUtf8(field.text), style, id, WS_EX_CLIENTEDGE);
        // FALSE in the message below makes the cue vanish as soon as the field has the focus, even
        // while it is empty.
        const std::wstring cue = WideFromUtf8(field.cue);
        ::SendMessageW(edit, EM_SETCUEBANNER, FALSE, reinterpret_cast<LPARAM>(cue.c_str()));
        n.fields.push_back(edit);
        n.required.push_back(field.required);
    }
    n.install = n.child(L"BUTTON", L"Install", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                        form_ids::kInstall);
    n.uninstall = n.child(L"BUTTON", L"Uninstall", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                          form_ids::kUninstall);
    // This button and the controls after it lack WS_VISIBLE: they stay hidden until progress, an
    // outcome or a certificate is shown.
    n.testAlert = n.child(L"BUTTON", L"Send a test alert", WS_TABSTOP | BS_PUSHBUTTON,
                          form_ids::kSendTestAlert);
    n.progress = n.child(PROGRESS_CLASSW, L"", PBS_SMOOTH, form_ids::kProgressBar);
    n.status = n.child(L"STATIC", L"", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, form_ids::kStatus);
    n.outcome = n.child(L"STATIC", L"", SS_LEFT | SS_NOPREFIX, form_ids::kOutcome);
    n.hint = n.child(L"STATIC", L"", SS_LEFT | SS_NOPREFIX, form_ids::kHint);
    n.panel =
        n.child(L"BUTTON", L"Untrusted certificate", BS_GROUPBOX, form_ids::kCertificatePanel);
    n.notice = n.child(L"STATIC",
                       L"The SolarWinds server presented a certificate this machine does not "
                       L"trust.",
                       SS_LEFT | SS_NOPREFIX, form_ids::kCertificateNotice);
    n.fingerprint = n.child(L"STATIC", L"", SS_LEFT | SS_NOPREFIX, form_ids::kFingerprint);
    n.subject = n.child(L"STATIC", L"", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, form_ids::kSubject);
    n.trust =
        n.child(L"BUTTON", L"Trust this certificate", WS_TABSTOP | BS_PUSHBUTTON, form_ids::kTrust);
    n.closeCertificate =
        n.child(L"BUTTON", L"Close", WS_TABSTOP | BS_PUSHBUTTON, form_ids::kCloseCertificate);
}

}  // namespace

std::unique_ptr<Form> Form::Create(const FormDescription& description, FormActions actions) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
    // Registers the class once per process, since registering the same name again would fail. A
    // failure is remembered too, and each later Create then returns null.
    static const ATOM registered = registerClass(FormProcedure::handle);
    if (!registered) return nullptr;
    auto native = std::make_unique<Native>();
    native->title = WideFromUtf8(description.title);
    native->actions = std::move(actions);
    // The form must be complete before CreateWindowExW, which calls the window procedure with this
    // pointer before it returns.
    std::unique_ptr<Form> form(new Form(std::move(native)));
    Native& n = *form->native_;
    // Not resizable, as the Linux window: the form has one size per DPI.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    n.window = ::CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, n.title.c_str(), style,
                                 CW_USEDEFAULT, CW_USEDEFAULT, kWidth, kHeight, nullptr, nullptr,
                                 ::GetModuleHandleW(nullptr), form.get());
    if (!n.window) return nullptr;
    // Post reads this handle instead of `native_->window`, which WM_DESTROY clears on the window's
    // thread.
    form->postTo_ = n.window;
    // From here the order matters: the DPI feeds the fonts and sizes, makeFonts reaches only
    // controls that exist, and updateButtons reads the fields' first texts.
    n.dpi = ::GetDpiForWindow(n.window);
    makeControls(n, description);
    n.makeFonts();
    n.sizeWindow();
    n.layout();
    n.updateButtons();
    return form;
}

void Form::Show() {
    ::ShowWindow(native_->window, SW_SHOWNORMAL);
    ::SetForegroundWindow(native_->window);
    ::SetFocus(native_->fields.empty() ? native_->install : native_->fields.front());
}

// Returns when WM_DESTROY has posted the quit message, or when GetMessageW fails with -1. A
// message the dialog manager has handled must not be dispatched a second time.
void Form::Run() {
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        // The dialog manager's keys: Tab, Enter (Install) and Escape (close).
        if (native_->window && ::IsDialogMessageW(native_->window, &message)) continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

// May be called from any thread. The task is queued before the message is sent, so the message
// cannot arrive ahead of its task.
void Form::Post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(task));
    ::PostMessageW(static_cast<HWND>(postTo_), kPostedMessage, 0, 0);
}

// One message may run several tasks: if two were queued before the first message arrived, it runs
// both, and the second message finds nothing.
void Form::runPosted() {
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard lock(mutex_);
        tasks.swap(posted_);
    }
    // The lock is released by now, so a task may call Post itself. What it posts waits for the
    // next message instead of joining this round.
    for (auto& task : tasks) task();
}

// Throws std::out_of_range for an index that names no field.
std::string Form::FieldText(std::size_t field) const {
    HWND edit = native_->fields.at(field);
    // One more than the length, for the terminator GetWindowTextW writes. It returns the count
    // without it, so "abc" is read into four characters and cut to three.
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(edit)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
    return Utf8FromWide(text);
}

// A control that is disabled loses the focus; the keyboard gets it back once the form takes
// input again, so that Tab and Enter go on from where they were.
void Form::SetLocked(bool locked) {
    Native& n = *native_;
    // Read before the fields are disabled, and only on the change to locked: a second
    // SetLocked(true) would otherwise store the focus already lost.
    if (locked && !n.locked) n.focusBeforeLock = ::GetFocus();
    n.locked = locked;
    for (HWND field : n.fields) ::EnableWindow(field, !locked);
    n.updateButtons();
    if (!locked && ::GetFocus() == nullptr && n.focusBeforeLock &&
        ::IsWindowEnabled(n.focusBeforeLock))
        ::SetFocus(n.focusBeforeLock);
}

void Form::ShowProgress(const std::string& text, std::size_t done, std::size_t total) {
    Native& n = *native_;
    ::SetWindowTextW(n.status, WideFromUtf8(text).c_str());
    // A total of 0 means the amount of work is unknown, and the bar then only shows movement.
    // Switching on each call would restart the animation.
    const bool marquee = total == 0;
    if (marquee != n.marquee) {
        LONG_PTR style = ::GetWindowLongPtrW(n.progress, GWL_STYLE);
        ::SetWindowLongPtrW(n.progress, GWL_STYLE,
                            marquee ? style | PBS_MARQUEE : style & ~LONG_PTR{PBS_MARQUEE});
        ::SendMessageW(n.progress, PBM_SETMARQUEE, marquee, 30);
        n.marquee = marquee;
    }
    if (!marquee) {
        // The control counts in int, so larger values are held at INT_MAX. A `done` beyond `total`
        // is shown as full: 7 of 5 becomes 5.
        const auto clamp = [](std::size_t count) {
            return static_cast<LPARAM>(std::min<std::size_t>(count, INT_MAX));
        };
        ::SendMessageW(n.progress, PBM_SETRANGE32, 0, clamp(total));
        ::SendMessageW(n.progress, PBM_SETPOS, static_cast<WPARAM>(clamp(std::min(done, total))),
                       0);
    }
    ::ShowWindow(n.outcome, SW_HIDE);
    ::ShowWindow(n.hint, SW_HIDE);
    if (n.offeringTestAlert) n.showTestAlert(false);
    ::ShowWindow(n.progress, SW_SHOW);
    ::ShowWindow(n.status, SW_SHOW);
}

// Leaves the test alert button as it is. ShowProgress and ClearOutcome take it away, so
// OfferTestAlert has to come after them.
void Form::ShowOutcome(const std::string& text, const std::string& hint, bool failed) {
    Native& n = *native_;
    // Set before the text changes, because repainting the outcome reads it for the colour.
    n.failed = failed;
    ::ShowWindow(n.progress, SW_HIDE);
    ::ShowWindow(n.status, SW_HIDE);
    ::SetWindowTextW(n.outcome, WideFromUtf8(text).c_str());
    ::SetWindowTextW(n.hint, WideFromUtf8(hint).c_str());
    ::ShowWindow(n.outcome, SW_SHOW);
    ::ShowWindow(n.hint, hint.empty() ? SW_HIDE : SW_SHOW);
}

void Form::ClearOutcome() {
    Native& n = *native_;
    for (HWND control : {n.progress, n.status, n.outcome, n.hint}) ::ShowWindow(control, SW_HIDE);
    if (n.offeringTestAlert) n.showTestAlert(false);
    HideCertificate();
}

void Form::OfferTestAlert() {
    native_->showTestAlert(true);
}

void Form::ShowCertificate(const std::string& sha256, const std::string& subject) {
    Native& n = *native_;
    ::SetWindowTextW(n.fingerprint, WideFromUtf8("SHA-256 " + sha256).c_str());
    ::SetWindowTextW(n.subject, WideFromUtf8("Subject " + subject).c_str());
    for (HWND control : {n.panel, n.notice, n.fingerprint, n.subject, n.trust, n.closeCertificate})
        ::ShowWindow(control, SW_SHOW);
}

void Form::HideCertificate() {
    Native& n = *native_;
    // As with the test alert button, the focus must not stay on a button about to be hidden.
    if (::GetFocus() == n.trust || ::GetFocus() == n.closeCertificate) ::SetFocus(n.install);
    for (HWND control : {n.panel, n.notice, n.fingerprint, n.subject, n.trust, n.closeCertificate})
        ::ShowWindow(control, SW_HIDE);
}

// Blocks until the user answers, but the message box runs its own message loop, so posted tasks
// can run meanwhile. Cancel, Escape and a box that could not be shown all count as no.
bool Form::Confirm(const std::string& question) {
    return ::MessageBoxW(native_->window, WideFromUtf8(question).c_str(), native_->title.c_str(),
                         MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON1) == IDOK;
}

LRESULT CALLBACK FormProcedure::handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The first message that carries the form's pointer. It still goes on to DefWindowProcW below,
    // which must accept it for the creation to continue.
    if (message == WM_NCCREATE) {
        auto* created = reinterpret_cast<CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(created->lpCreateParams));
    }
    Form* form = formOf(window);
    // Some messages, such as WM_GETMINMAXINFO, arrive before WM_NCCREATE, when there is no form to
    // ask.
    if (!form) return ::DefWindowProcW(window, message, wParam, lParam);
    Form::Native& n = *form->native_;
    switch (message) {
        case kPostedMessage:
            form->runPosted();
            return 0;
        // The dialog manager asks which button Enter presses. This window is not a real dialog, so
        // DefWindowProcW would not know.
        case DM_GETDEFID:
            return MAKELONG(form_ids::kInstall, DC_HASDEFID);
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            const int code = HIWORD(wParam);
            // Typing in a field can complete or empty a required one. The other branches go by ID,
            // and the buttons' state is checked again because a WM_COMMAND can be sent without a
            // click.
            if (code == EN_CHANGE) {
                n.updateButtons();
            } else if (id == form_ids::kInstall && ::IsWindowEnabled(n.install)) {
                if (n.actions.install) n.actions.install();
            } else if (id == form_ids::kUninstall && ::IsWindowEnabled(n.uninstall)) {
                if (n.actions.uninstall) n.actions.uninstall();
            } else if (id == form_ids::kSendTestAlert && n.offeringTestAlert &&
                       ::IsWindowEnabled(n.testAlert)) {
                if (n.actions.sendTestAlert) n.actions.sendTestAlert();
            } else if (id == form_ids::kTrust) {
                if (n.actions.trustCertificate) n.actions.trustCertificate();
            } else if (id == form_ids::kCloseCertificate) {
                form->HideCertificate();
            } else if (id == IDCANCEL && !n.locked) {
                ::PostMessageW(window, WM_CLOSE, 0, 0);  // Escape closes an idle form
            }
            return 0;
        }
        // Disabled edit controls send this as well as the static ones, so locked fields take the
        // form's grey background.
        case WM_CTLCOLORSTATIC: {
            auto control = reinterpret_cast<HWND>(lParam);
            auto context = reinterpret_cast<HDC>(wParam);
            if (control == n.outcome) {
                ::SetTextColor(context, n.failed ? kFailureColour : kOutcomeColour);
            } else {
                ::SetTextColor(context, ::GetSysColor(COLOR_WINDOWTEXT));
            }
            ::SetBkColor(context, ::GetSysColor(COLOR_BTNFACE));
            // A system brush, which the system owns; it must not be deleted.
            return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_DPICHANGED: {
            // Set first, because both makeFonts and layout read it. The system's suggested
            // rectangle is used instead of sizeWindow, which would centre the window again while
            // the user drags it.
            n.dpi = HIWORD(wParam);
            n.makeFonts();
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            ::SetWindowPos(window, nullptr, suggested->left, suggested->top,
                           suggested->right - suggested->left, suggested->bottom - suggested->top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
            n.layout();
            return 0;
        }
        // Escape and the caption's close button both end up here, so `mayClose` decides for
        // either. Without that callback the window closes.
        case WM_CLOSE:
            if (!n.actions.mayClose || n.actions.mayClose()) ::DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            // Keeps ~Form from destroying the window again and Run from handing it to the dialog
            // manager.
            n.window = nullptr;
            ::PostQuitMessage(0);
            return 0;
        default:
            return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace orvella::window
