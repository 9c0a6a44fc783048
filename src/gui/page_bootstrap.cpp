/*
 * Builds the installer window's settings and gives the page its link to the program and its
 * contents. Wiring comes first: a ready call from the page queues a task, and that task fetches
 * the assets through the reader and hands them to the view one after another. The view and bridge
 * are held by reference, while the reader and printer are copied into each queued task.
 */
#include "gui/page_bootstrap.h"

#include <cstdio>
#include <utility>

#include "window/data_url.h"

namespace orvella::gui {
namespace {

// `script` with its one "%s" replaced by the picture's data URL. The URL holds only base64
// characters after its fixed prefix, so it cannot leave the script's quotes.
std::string withPicture(std::string_view script, const std::string& dataUrl) {
    std::string filled(script);
    // The script must hold a "%s": without one, find gives npos and replace throws
    // std::out_of_range.
    filled.replace(filled.find("%s"), 2, dataUrl);
    return filled;
}

}  // namespace

window::WindowSettings InstallerWindowSettings(std::string_view page) {
    return window::WindowSettings{
        .title = "Orvella SolarWinds Installer",
        .url = window::PageDataUrl(page),
        .width = 800,
        .height = 600,
        .resizable = false,
        .developerTools = true,
    };
}

void WireInstallerPage(window::Shell& view, ipc::IPC& bridge, AssetReader read, LinePrinter print) {
    bridge.SetView(&view);
    bridge.SetReadyCallback([&view, read = std::move(read), print = std::move(print)] {
        // The task takes copies of the reader and printer, so the callback still has its own for a
        // later ready call.
        view.Dispatch([&view, read, print] { DressPage(view, read, print); });
    });
    view.Dispatch([&view, &bridge] { view.Bind("ipc", bridge.HostObject()); });
}

void DressPage(window::Shell& view, const AssetReader& read, const LinePrinter& print) {
    print("Loading CSS assets...");
    view.AddStyleSheet(read("www/css/reset.css"));
    view.AddStyleSheet(read("www/css/materialize.min.css"));
    view.AddStyleSheet(read("www/css/style.css"));
    print("Loading jQuery...");
    view.Evaluate(read("www/js/jquery-3.4.0.min.js"));
    print("Loading scripts...");
    view.Evaluate(read("www/js/materialize.min.js"));
    view.Evaluate(read("www/js/app.js"));
    print("Loading images...");
    view.Evaluate(
        withPicture("$('#logo').attr('src', '%s')", window::PngDataUrl(read("www/img/logo.png"))));
    view.Evaluate(withPicture("$('.checkIcon').each(function() { $(this).attr('src', '%s'); })",
                              window::PngDataUrl(read("www/img/check.png"))));
    view.Evaluate(withPicture("$('.errorIcon').each(function() { $(this).attr('src', '%s'); })",
                              window::PngDataUrl(read("www/img/error.png"))));
}

void PrintLine(std::string_view line) {
    // A string_view need not end in a null character, so the length is passed.
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace orvella::gui
