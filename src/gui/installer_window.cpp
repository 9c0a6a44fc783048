// The window face: the installer window with its page and the bridge, until the window closes.
#include "gui/installer_window.h"

#include <memory>
#include <string>

#include "assets/asset_store.h"
#include "gui/page_bootstrap.h"
#include "ipc/ipc.h"
#include "window/shell.h"

namespace orvella::gui {

window::NoWindow runInstallerWindow(installer::RunContext& run) {
    const std::string page = assets::MustAsset("www/index.html");
    auto created = window::CreateWindow(InstallerWindowSettings(page));
    if (!created) return std::move(created.error());
    std::unique_ptr<window::Shell> view = std::move(*created);
    ipc::IPC bridge(run);
    WireInstallerPage(*view, bridge, assets::MustAsset, PrintLine);
    view->Run();
    // A workflow may still be writing to the server: the process ends only once it has finished.
    bridge.WaitForWorkflow();
    view->Terminate();
}

}  // namespace orvella::gui
