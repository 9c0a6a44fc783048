// The page–host bridge: the host object bound into the installer page as "ipc". The page reports
// that it is ready, logs, hands over the connection details and starts the workflows; the host
// answers a workflow only by running one of the page's completion functions.
//
// Thread-safety: every member runs on the UI (main) thread; the window shell delivers the page's
// calls there one at a time, in the order the page made them.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "solarwinds/client.h"
#include "window/binding.h"

namespace orvella::window {
class Shell;
}

namespace orvella::ipc {

class IPC {
  public:
    window::Shell* View = nullptr;        // runs the completion scripts; not owned
    std::function<void()> ReadyCallback;  // may be empty

    void SetView(window::Shell* view) { View = view; }
    void SetReadyCallback(std::function<void()> callback) { ReadyCallback = std::move(callback); }

    // Page-facing methods (the page names them with a lower-case first letter).
    void Ready();
    void Log(const std::string& message);
    void SaveConnectionDetails(const std::string& url, const std::string& username,
                               const std::string& password, const std::string& appkey,
                               const std::string& token, const std::string& orvellaApiUrl);
    void Install();
    void Uninstall();

    // The page-facing methods as a host object for window::Shell::Bind; it refers to this object,
    // which must outlive the binding.
    window::HostObject HostObject();
};

// The script that reports a workflow's outcome to the page: "<workflow>Success()", or
// "<workflow>Error('<text>')" with the error's text as an escaped script string literal, followed
// by the hint of cmd/failure_hint.h as a second literal when the failure's cause is known.
std::string CompletionScript(std::string_view workflow, const Status& outcome);

// The form's values before a workflow runs, with the checks of cmd/setting_checks.h: every field
// valid UTF-8, no "${" in the app key, token or endpoint, the server address an http(s) URL
// (reduced to its base URL in `details`). Messages name the field by its label.
Status CheckFormFields(solarwinds::SolarWindsClient& details);

}  // namespace orvella::ipc
