#include "solarwinds/https_settings.h"

#include <charconv>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace orvella::solarwinds {
namespace {

std::string trustedCertificateFile;
std::chrono::seconds exchangeTimeLimit{120};
std::size_t parallelRequestLimit = 32;

std::optional<std::size_t> wholeNumberFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    std::string_view text(value);
    std::size_t number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return number;
}

}  // namespace

void ConfigureHttps() {
    if (const char* file = std::getenv("ORVELLA_SW_CA_CERT")) trustedCertificateFile = file;
    if (auto seconds = wholeNumberFromEnvironment("ORVELLA_SW_TIMEOUT")) {
        exchangeTimeLimit = std::chrono::seconds(static_cast<std::int64_t>(*seconds));
    }
    if (auto limit = wholeNumberFromEnvironment("ORVELLA_SW_PARALLEL")) {
        parallelRequestLimit = *limit;
    }
}

void SetTrustedCertificateFile(const std::string& path) {
    trustedCertificateFile = path;
}
const std::string& TrustedCertificateFile() {
    return trustedCertificateFile;
}

void SetExchangeTimeLimit(std::chrono::seconds limit) {
    exchangeTimeLimit = limit;
}
std::chrono::seconds ExchangeTimeLimit() {
    return exchangeTimeLimit;
}

void SetParallelRequestLimit(std::size_t limit) {
    parallelRequestLimit = limit;
}
std::size_t ParallelRequestLimit() {
    return parallelRequestLimit;
}

}  // namespace orvella::solarwinds
