/*
 * Looks the name up with getenv, through a copy because a string_view need not end in a zero.
 */
#include "platform/environment.h"

#include <cstdlib>

namespace orvella::platform {

std::optional<std::string> EnvironmentValue(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

}  // namespace orvella::platform
