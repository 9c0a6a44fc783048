// Finds the window factory: linked into the running program (tests do that), or in the module
// that the backend names.
#include "window/window_module.h"

#include <dlfcn.h>

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"

namespace orvella::window {
namespace {

std::vector<std::filesystem::path> moduleCandidates() {
    const std::filesystem::path executable(platform::ExecutablePath());
    if (executable.empty()) return {};
    const std::filesystem::path folder = executable.parent_path();
    const std::filesystem::path file(WindowModuleFile());
    return {folder / file, (folder / ORVELLA_WINDOW_MODULE_DIR / file).lexically_normal()};
}

// The factory, or why it cannot be loaded.
std::expected<WindowFactory, std::string> loadFactory() {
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
    if (failures.empty()) failures = std::string(WindowModuleFile()) + " not found; ";
    failures.resize(failures.size() - 2);
    return std::unexpected("the installer window cannot be loaded: " + failures);
}

}  // namespace

std::expected<std::unique_ptr<Shell>, NoWindow> CreateWindow(const WindowSettings& settings) {
    if (!WindowSystemNamed()) return std::unexpected(NoWindow{});
    static const std::expected<WindowFactory, std::string> factory = loadFactory();
    if (!factory) return std::unexpected(NoWindow{factory.error()});
    std::unique_ptr<Shell> shell((*factory)(&settings));
    if (!shell) return std::unexpected(NoWindow{});  // the toolkit reached no display
    return shell;
}

}  // namespace orvella::window
