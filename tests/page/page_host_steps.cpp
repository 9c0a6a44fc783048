// Writes down what the installer window does to its page, produced by the program's own code, for
// the page's browser tests: the initial URL, the script that binds the bridge, and the scripts that
// dress the page once it has called ready(), in order, as the window shell would run them.
//
//   page-host-steps <file>   writes {"url": ..., "bind": ..., "dressing": [...]} as JSON
#include <cstdio>
#include <fstream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "assets/asset_store.h"
#include "gui/page_bootstrap.h"
#include "ipc/ipc.h"
#include "window/fake_shell.h"

int main(int argc, char** argv) {
    using namespace orvella;
    if (argc != 2) {
        std::fputs("usage: page-host-steps <file>\n", stderr);
        return 2;
    }
    testing::FakeShell shell;
    ipc::IPC bridge;
    gui::WireInstallerPage(shell, bridge, assets::MustAsset, [](std::string_view) {});
    shell.RunQueued();  // the event loop binds the bridge
    if (shell.pageScripts.size() != 1 || !shell.scripts.empty()) {
        std::fputs("page-host-steps: the bridge was not bound once\n", stderr);
        return 1;
    }
    shell.Post("ipc", R"({"method":"ready","args":[]})");
    shell.RunQueued();  // the ready call, then the dressing it queues

    const nlohmann::json steps{
        {"url", gui::InstallerWindowSettings(assets::MustAsset("www/index.html")).url},
        {"bind", shell.pageScripts.front()},
        {"dressing", shell.scripts},
    };
    std::ofstream out(argv[1], std::ios::binary);
    out << steps.dump();
    return out.flush() ? 0 : 1;
}
