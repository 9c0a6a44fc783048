/*
 * Builds the HTTPS settings from three environment variables; a number that is unset or malformed
 * silently leaves the struct's default in place.
 */
#include "solarwinds/https_settings.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace orvella::solarwinds {
namespace {

std::optional<std::size_t> wholeNumberFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    std::string_view text(value);
    std::size_t number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // Digits must fill the whole text: "30" gives 30, while "30s", "-1", "+5" and a number too
    // large for size_t give nothing.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return number;
}

}  // namespace

HttpsSettings HttpsSettingsFromEnvironment() {
    HttpsSettings settings;
    if (const char* file = std::getenv("ORVELLA_SW_CA_CERT"))
        settings.trustedCertificateFile = file;
    // A zero is a valid number, not a missing one: it lifts the limit, here and for
    // ORVELLA_SW_PARALLEL.
    if (auto seconds = wholeNumberFromEnvironment("ORVELLA_SW_TIMEOUT")) {
        settings.exchangeTimeLimit = std::chrono::seconds(static_cast<std::int64_t>(*seconds));
    }
    if (auto limit = wholeNumberFromEnvironment("ORVELLA_SW_PARALLEL")) {
        settings.parallelRequestLimit = *limit;
    }
    return settings;
}

}  // namespace orvella::solarwinds
