// The window face: the installer window with its page and the bridge, until the window closes.
#include "window/installer_window.h"

#include "assets/asset_store.h"
#include "ipc/ipc.h"
#include "window/page_bootstrap.h"
#include "window/shell.h"

namespace orvella::window {
namespace {

std::string readAsset(std::string_view path) {
    return assets::MustAsset(path);
}

}  // namespace

bool runInstallerWindow() {
    const std::string page = readAsset("www/index.html");
    std::unique_ptr<Shell> window = CreateWindow(InstallerWindowSettings(page));
    if (!window) return false;
    Shell& view = *window;

    // The loading is queued so that it starts only once the page's ready call has returned.
    ipc::IPC bridge;
    bridge.SetView(&view);
    bridge.SetReadyCallback(
        [&view] { view.Dispatch([&view] { DressPage(view, readAsset, PrintLine); }); });

    // Bound from the event loop, at a moment the page cannot know; it polls for the object.
    view.Dispatch([&view, &bridge] { view.Bind("ipc", bridge.HostObject()); });
    view.Run();
    view.Terminate();
}

}  // namespace orvella::window
