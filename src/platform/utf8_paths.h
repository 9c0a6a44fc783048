// File paths to and from the UTF-8 text the program keeps them in. A std::string given to
// std::filesystem::path is read in the system's narrow encoding, which on Windows is an ANSI code
// page (a folder named with characters outside it would end up garbled); its char8_t forms are
// UTF-8 on every system, and on POSIX systems these conversions change nothing.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace orvella::platform {

inline std::filesystem::path PathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(
        std::u8string_view(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

inline std::string Utf8FromPath(const std::filesystem::path& path) {
    std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

}  // namespace orvella::platform
