// What the GTK backend tells the module loader about itself, without loading GTK.
#include "platform/environment.h"
#include "window/window_module.h"

namespace orvella::window {

std::string_view WindowModuleFile() {
    return "orvella-window-gtk.so";
}

// On this platform GTK reaches a window system only through one of these.
bool WindowSystemNamed() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND"}) {
        if (platform::NonEmptyEnvironmentValue(name)) return true;
    }
    return false;
}

}  // namespace orvella::window
