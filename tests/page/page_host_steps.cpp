// Writes down what the installer window does to its page, produced by the program's own code, for
// the page's browser tests: the initial URL, the script that binds the bridge, the scripts that
// dress the page once it has called ready(), in order, as the window shell would run them, and the
// scripts with which the bridge would show awkward progress texts and their counts.
//
//   page-host-steps <file>   writes {"url": ..., "bind": ..., "dressing": [...],
//                            "progress": [{"text": ..., "done": ..., "total": ..., "script": ...},
//                                         ...]} as JSON
#include <cstdio>
#include <fstream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "assets/asset_store.h"
#include "gui/page_bootstrap.h"
#include "ipc/ipc.h"
#include "ipc/page_progress.h"
#include "window/fake_shell.h"

int main(int argc, char** argv) {
    using namespace orvella;
    if (argc != 2) {
        std::fputs("usage: page-host-steps <file>\n", stderr);
        return 2;
    }
    testing::FakeShell shell;
    installer::RunContext run{{}};
    ipc::IPC bridge{run};
    gui::WireInstallerPage(shell, bridge, assets::MustAsset, [](std::string_view) {});
    shell.RunQueued();  // the event loop binds the bridge
    if (shell.pageScripts.size() != 1 || !shell.scripts.empty()) {
        std::fputs("page-host-steps: the bridge was not bound once\n", stderr);
        return 1;
    }
    shell.Post("ipc", R"({"method":"ready","args":[]})");
    shell.RunQueued();  // the ready call, then the dressing it queues

    // Markup, quotes, a backslash, a line break and text beyond ASCII; with a count and without.
    struct Step {
        std::string_view text;
        std::size_t done, total;
    };
    nlohmann::json progress = nlohmann::json::array();
    for (const Step& step :
         {Step{"<img src=\"x\" onerror=\"window.injected = 1\"><b>bold</b> & co", 0, 0},
          Step{"it's \\ \"quoted\"\nnext line", 0, 0}, Step{"Zuweisungen: 12/600 \u2713", 12, 600},
          Step{"Assigning actions: 600/600", 600, 600}, Step{"Checking assignments", 0, 0}}) {
        progress.push_back({{"text", step.text},
                            {"done", step.done},
                            {"total", step.total},
                            {"script", ipc::ProgressScript(step.text, step.done, step.total)}});
    }
    const nlohmann::json steps{
        {"url", gui::InstallerWindowSettings(assets::MustAsset("www/index.html")).url},
        {"bind", shell.pageScripts.front()},
        {"dressing", shell.scripts},
        {"progress", progress},
    };
    std::ofstream out(argv[1], std::ios::binary);
    out << steps.dump();
    return out.flush() ? 0 : 1;
}
