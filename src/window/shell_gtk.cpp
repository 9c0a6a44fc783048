// The window shell on GTK 3 with WebKitGTK 4.1, built as the window module. This is the only file
// that includes GTK or WebKit.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <memory>
#include <string>
#include <type_traits>

#include "logging/log.h"
#include "window/shell.h"
#include "window/window_module.h"

namespace orvella::window {
namespace {

bool windowSystemReachable() {
    // gtk_init_check returns false without a display, where gtk_init would end the process. The
    // static keeps the first answer for every later call.
    static const bool reachable = gtk_init_check(nullptr, nullptr);
    return reachable;
}

// A queued task and whether its shell still exists: GLib may run the idle after the shell is gone.
struct IdleTask {
    // Shared with the shell, so the flag can still be read once the shell has been destroyed.
    std::shared_ptr<std::atomic<bool>> alive;
    std::function<void()> run;
};

// Returns G_SOURCE_REMOVE on each path, so a task runs at most once. A standard exception is
// logged here instead of unwinding through GLib's C frames.
gboolean runIdleTask(gpointer data) {
    auto* task = static_cast<IdleTask*>(data);
    if (!task->alive->load()) return G_SOURCE_REMOVE;
    try {
        task->run();
    } catch (const std::exception& e) {
        logging::Errorf("A queued window task failed: %s", e.what());
    }
    return G_SOURCE_REMOVE;
}

// GLib calls this when it drops the source, whether the task ran, threw or was skipped, so the
// IdleTask is freed in one place.
void deleteIdleTask(gpointer data) {
    delete static_cast<IdleTask*>(data);
}

// GTK 3 shows no picture in a warning dialog unless given one; newer icon themes carry only the
// symbolic variant of the caution sign.
GtkWidget* cautionImage() {
    const char* name = gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), "dialog-warning")
                           ? "dialog-warning"
                           : "dialog-warning-symbolic";
    GtkWidget* image = gtk_image_new_from_icon_name(name, GTK_ICON_SIZE_DIALOG);
    // Needed because gtk_dialog_run shows the dialog itself but not widgets added to it later.
    gtk_widget_show(image);
    return image;
}

class GtkShell final : public Shell {
  public:
    explicit GtkShell(const WindowSettings& settings);
    ~GtkShell() override;

  protected:
    void dispatchImpl(std::function<void()> task) override;
    void bindImpl(const std::string& name, const std::string& pageScript) override;
    void evaluateImpl(std::string_view script) override;
    void runImpl() override;
    [[noreturn]] void terminateImpl() override;
    bool confirmImpl(const std::string& question) override;

  private:
    struct MessageHandler {
        GtkShell* shell;
        std::string name;
    };

    static void onDestroy(GtkWidget* window, gpointer self);
    static void onScriptMessage(WebKitUserContentManager* content, WebKitJavascriptResult* result,
                                gpointer handler);
    static gboolean onScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer self);
    static void onViewClose(WebKitWebView* view, gpointer self);

    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    std::string title_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    WebKitUserContentManager* content_ = nullptr;
    // Each element's address is the user data of its signal connection. A list keeps those
    // addresses fixed as more names are bound; a vector could move them.
    std::list<MessageHandler> handlers_;
    // Set once the window is destroyed, so that runImpl does not enter a loop that nothing would
    // end.
    bool closed_ = false;
};

GtkShell::GtkShell(const WindowSettings& settings) : title_(settings.title) {
    content_ = webkit_user_content_manager_new();
    // An ephemeral context keeps nothing under the user's cache and data folders.
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                         "user-content-manager", content_, nullptr));
    // The view holds its own reference to the context. The reference to content_ is kept until the
    // destructor, since handlers are connected to it.
    g_object_unref(context);
    webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view_),
                                                settings.developerTools);
    // A window that cannot be resized takes its size from what its content requests, not from the
    // default size set below, so the view has to ask for the full width and height.
    gtk_widget_set_size_request(GTK_WIDGET(view_), settings.width, settings.height);
    g_signal_connect(view_, "script-dialog", G_CALLBACK(onScriptDialog), this);
    g_signal_connect(view_, "close", G_CALLBACK(onViewClose), this);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), settings.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), settings.width, settings.height);
    gtk_window_set_resizable(GTK_WINDOW(window_), settings.resizable);
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    g_signal_connect(window_, "destroy", G_CALLBACK(onDestroy), this);

    webkit_web_view_load_uri(view_, settings.url.c_str());
    gtk_widget_show_all(window_);
    gtk_window_present(GTK_WINDOW(window_));
}

GtkShell::~GtkShell() {
    // Cleared first, so that idle tasks still queued return without calling into a shell that is
    // going away.
    alive_->store(false);
    // Done even when the window has already gone: content_ is still referenced here, and the
    // connections point into handlers_, which is about to be destroyed.
    for (auto& handler : handlers_) g_signal_handlers_disconnect_by_data(content_, &handler);
    if (window_) {
        // Disconnecting before gtk_widget_destroy keeps onDestroy from running on a half-destroyed
        // shell and from quitting a main loop. If the user closed the window earlier, window_ is
        // null and this block is skipped.
        g_signal_handlers_disconnect_by_data(window_, this);
        g_signal_handlers_disconnect_by_data(view_, this);
        gtk_widget_destroy(window_);
    }
    g_object_unref(content_);
}

void GtkShell::dispatchImpl(std::function<void()> task) {
    // g_idle_add_full may be called from any thread, and sources of equal priority run in the
    // order added; Dispatch relies on both. The IdleTask belongs to GLib from here on.
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, runIdleTask, new IdleTask{alive_, std::move(task)},
                    deleteIdleTask);
}

void GtkShell::bindImpl(const std::string& name, const std::string& pageScript) {
    bool registered = false;
    // A name bound a second time keeps its one handler, so a message is not delivered twice; only
    // the new page script is added.
    for (const auto& handler : handlers_) registered = registered || handler.name == name;
    if (!registered) {
        // Connect before registering, so that no message can arrive unheard.
        auto& handler = handlers_.emplace_back(MessageHandler{this, name});
        // The part after "::" is the signal's detail: for the name "ipc" the handler hears only
        // messages posted to "ipc".
        const std::string signal = "script-message-received::" + name;
        g_signal_connect(content_, signal.c_str(), G_CALLBACK(onScriptMessage), &handler);
        webkit_user_content_manager_register_script_message_handler(content_, name.c_str());
    }
    // At the start of every document loaded from now on, and once in the current one in case it
    // has already started.
    WebKitUserScript* script =
        webkit_user_script_new(pageScript.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, script);
    webkit_user_script_unref(script);
    evaluateImpl(pageScript);
}

void GtkShell::evaluateImpl(std::string_view script) {
    // view_ is null once the window is destroyed, so scripts from tasks that run after closing are
    // dropped.
    if (!view_) return;
    // The length is passed along because a string_view need not end in a null character.
    webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
}

void GtkShell::runImpl() {
    // If the window was destroyed before Run, onDestroy found no main loop to quit, and gtk_main
    // would then wait for good.
    if (!closed_) gtk_main();
}

void GtkShell::terminateImpl() {
    std::fflush(stdout);
    // std::exit does not unwind the stack, so a shell owned by a caller's local variable is not
    // destroyed on this path.
    std::exit(0);
}

bool GtkShell::confirmImpl(const std::string& question) {
    // The question goes in as an argument to "%s", so a percent sign in it is shown as text and
    // not read as a format.
    GtkWidget* dialog = gtk_message_dialog_new(
        window_ ? GTK_WINDOW(window_) : nullptr,
        static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", question.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title_.c_str());
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(dialog), cautionImage());
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), "Cancel", GTK_RESPONSE_CANCEL, "OK", GTK_RESPONSE_OK,
                           nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK));
    // Escape and closing the dialog answer Cancel like its button.
    const int response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    return response == GTK_RESPONSE_OK;
}

// Reached when the user closes the window and from onViewClose. Clearing the pointers tells
// evaluateImpl, confirmImpl and the destructor that the widgets are gone. The level check is there
// because gtk_main_quit may only be called while gtk_main is running.
void GtkShell::onDestroy(GtkWidget*, gpointer self) {
    auto* shell = static_cast<GtkShell*>(self);
    shell->closed_ = true;
    shell->window_ = nullptr;
    shell->view_ = nullptr;
    if (gtk_main_level() > 0) gtk_main_quit();
}

// The page asked to close its window (window.close()): close it as the user would.
void GtkShell::onViewClose(WebKitWebView*, gpointer self) {
    auto* shell = static_cast<GtkShell*>(self);
    if (shell->window_) gtk_widget_destroy(shell->window_);
}

// Messages that are not strings are ignored. The text is a newly allocated copy, and catching the
// exception here also ensures that g_free is reached.
void GtkShell::onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                               gpointer data) {
    auto* handler = static_cast<MessageHandler*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) return;
    char* text = jsc_value_to_string(value);
    try {
        handler->shell->ReceiveMessage(handler->name, text);
    } catch (const std::exception& e) {
        logging::Errorf("A message from the page could not be taken: %s", e.what());
    }
    g_free(text);
}

// FALSE leaves alerts, prompts and other dialogs to WebKit's own handling; TRUE marks the
// confirmation as answered. The answer starts as false, so an exception counts as Cancel.
gboolean GtkShell::onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
    if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
    bool confirmed = false;
    try {
        confirmed = static_cast<GtkShell*>(self)->AnswerConfirmation(
            webkit_script_dialog_get_message(dialog));
    } catch (const std::exception& e) {
        logging::Errorf("The confirmation could not be answered: %s", e.what());
    }
    webkit_script_dialog_confirm_set_confirmed(dialog, confirmed);
    return TRUE;
}

}  // namespace

}  // namespace orvella::window

// The module's one export (see window_module.h).
extern "C" __attribute__((visibility("default"))) orvella::window::Shell* orvella_window_create(
    const orvella::window::WindowSettings* settings) {
    using namespace orvella::window;
    // The loader casts a bare symbol address to WindowFactory, which the compiler cannot check
    // there; this stops the build if the signatures differ.
    static_assert(std::is_same_v<WindowFactory, decltype(&orvella_window_create)>);
    // CreateWindow turns null into a NoWindow with no reason given. A shell that is returned
    // passes to the caller, which puts it in a unique_ptr.
    if (!windowSystemReachable()) return nullptr;
    return new GtkShell(*settings);
}
