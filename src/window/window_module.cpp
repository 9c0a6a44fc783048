// Finds the window factory: linked into the running program (tests do that), or in the module.
#include "window/window_module.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"

namespace orvella::window {
namespace {

// On this platform GTK reaches a window system only through one of these; without any of them the
// toolkit would be loaded just to fail.
bool windowSystemNamed() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

std::vector<std::filesystem::path> moduleCandidates() {
    const std::filesystem::path executable(platform::ExecutablePath());
    if (executable.empty()) return {};
    const std::filesystem::path folder = executable.parent_path();
    return {folder / kWindowModuleFile,
            (folder / ORVELLA_WINDOW_MODULE_DIR / kWindowModuleFile).lexically_normal()};
}

WindowFactory loadFactory() {
    if (void* linked = ::dlsym(RTLD_DEFAULT, kWindowFactoryName)) {
        return reinterpret_cast<WindowFactory>(linked);
    }
    std::string failures;
    for (const std::filesystem::path& candidate : moduleCandidates()) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(candidate, ec)) continue;
        // Never closed: the shell's code must stay for as long as the process runs.
        void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            const char* why = ::dlerror();
            failures += why != nullptr ? why : candidate.string();
            failures += "; ";
            continue;
        }
        if (void* factory = ::dlsym(module, kWindowFactoryName)) {
            return reinterpret_cast<WindowFactory>(factory);
        }
        failures += candidate.string() + ": no window factory; ";
    }
    if (failures.empty()) failures = std::string(kWindowModuleFile) + " not found; ";
    failures.resize(failures.size() - 2);
    std::fprintf(stderr, "orvella-solarwinds-setup: the installer window cannot be loaded: %s\n",
                 failures.c_str());
    return nullptr;
}

}  // namespace

std::unique_ptr<Shell> CreateWindow(const WindowSettings& settings) {
    if (!windowSystemNamed()) return nullptr;
    static const WindowFactory factory = loadFactory();
    if (factory == nullptr) return nullptr;
    return std::unique_ptr<Shell>(factory(&settings));
}

}  // namespace orvella::window
