/*
 * Carries calls from page script to the host objects bound here. Bind stores the object and hands
 * the platform a script for the page; each text the page posts returns through ReceiveMessage, is
 * decoded against that object's methods and is pushed onto calls_, whose wake-ups go through
 * Dispatch.
 */
#include "window/shell.h"

#include "window/script_literal.h"

namespace orvella::window {

Shell::Shell() : calls_([this](std::function<void()> wake) { Dispatch(std::move(wake)); }) {}

void Shell::Bind(const std::string& name, HostObject object) {
    // The script must be built first, because the next line moves the object into the map.
    const std::string script = PageObjectScript(name, object, PostFunction(name));
    objects_.insert_or_assign(name, std::move(object));
    bindImpl(name, script);
}

void Shell::AddStyleSheet(std::string_view css) {
    evaluateImpl(
        "(function () { var style = document.createElement('style'); style.textContent = " +
        ScriptStringLiteral(css) +
        "; (document.head || document.documentElement).appendChild(style); })();");
}

bool Shell::AnswerConfirmation(const std::string& question) {
    struct Held {
        // Releasing in the destructor lets the queue go on even when the presenter throws.
        CallQueue& calls;
        explicit Held(CallQueue& queue) : calls(queue) { calls.Hold(); }
        ~Held() { calls.Release(); }
    } held(calls_);
    return presenter_ ? presenter_(question) : confirmImpl(question);
}

void Shell::ReceiveMessage(const std::string& name, std::string_view message) {
    auto found = objects_.find(name);
    if (found == objects_.end()) return;
    auto call = DecodePostedCall(message, found->second);
    if (!call) return;
    const auto& method = found->second.methods[call->method];
    if (!method.run) return;
    // The closure holds its own copy of the function, so binding the name again cannot invalidate
    // a waiting call.
    calls_.Push([run = method.run, args = std::move(call->args)] { run(args); });
}

// Both WebKit ports (GTK and Cocoa) offer the page its message handlers under this name.
std::string Shell::PostFunction(std::string_view name) {
    return "function (text) { window.webkit.messageHandlers[" + ScriptStringLiteral(name) +
           "].postMessage(text); }";
}

}  // namespace orvella::window
