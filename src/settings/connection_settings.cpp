/*
 * Builds the transport's settings by starting from their defaults and overwriting only what was
 * given. The numeric limits go first: each is read from its variable, parsed and checked against
 * its range. The certificate file follows, from the option or its variable, and is checked before
 * it is stored. The first problem ends the loading with its error, so a caller never gets settings
 * that are filled in halfway.
 */
#include "settings/connection_settings.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "platform/environment.h"
#include "solarwinds/certificate_file.h"

namespace orvella::settings {
namespace {

using solarwinds::HttpsSettings;

std::optional<std::size_t> wholeNumber(std::string_view text) {
    std::size_t number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text must be used up: "30s" stops at the "s" and is refused, as are "-1", "+5" and
    // " 5", where no digit comes first. A number too large for size_t sets the error.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return number;
}

// A whole number from 0 to `most` from the variable `name`: nothing when it is unset; an error
// naming the variable and what it holds when it holds anything else. `unit` and `zero` describe
// the number in that error.
Result<std::optional<std::size_t>> boundedNumber(const char* name, std::size_t most,
                                                 std::string_view unit, std::string_view zero) {
    auto text = platform::NonEmptyEnvironmentValue(name);
    // This is a success holding nothing, not a failure: the caller then keeps the default.
    if (!text) return std::nullopt;
    auto number = wholeNumber(*text);
    // With a `most` of 10, "10" passes, while "11" gives: must be a whole number from 0 to 10, not
    // "11".
    if (number && *number <= most) return number;
    return Fail(fmt::format("{} must be a whole number{} from 0 to {}{}, not \"{}\"", name, unit,
                            most, zero, *text));
}

Status loadLimits(HttpsSettings& settings) {
    auto seconds = boundedNumber("ORVELLA_SW_TIMEOUT", kMostExchangeTimeLimitSeconds, " of seconds",
                                 " (0: no limit)");
    if (!seconds) return std::unexpected(seconds.error());
    // Two layers are opened in turn: the Result fails on a bad value, the optional inside it is
    // empty when the variable is unset. A 0 is a value too and is stored.
    if (*seconds) {
        settings.exchangeTimeLimit = std::chrono::seconds(static_cast<std::int64_t>(**seconds));
    }
    auto parallel =
        boundedNumber("ORVELLA_SW_PARALLEL", kMostParallelRequests, "", " (0: no limit)");
    if (!parallel) return std::unexpected(parallel.error());
    if (*parallel) settings.parallelRequestLimit = **parallel;
    auto retries = boundedNumber("ORVELLA_SW_RETRIES", kMostRetries, "", "");
    if (!retries) return std::unexpected(retries.error());
    if (*retries) settings.retryLimit = **retries;
    return {};
}

// The option's file, else the variable's; its errors name the one it came from.
Status loadCertificateFile(HttpsSettings& settings, std::string_view certificateOption) {
    std::string source = "--" + std::string(kCertificateOption);
    std::string file(certificateOption);
    // A given option wins outright: the variable is then not even read, so a bad path in it does
    // no harm.
    if (file.empty()) {
        source = "ORVELLA_SW_CA_CERT";
        file = platform::NonEmptyEnvironmentValue(source).value_or("");
    }
    if (file.empty()) return {};
    if (Status usable = solarwinds::CheckCertificateFile(file, source); !usable) return usable;
    settings.trustedCertificateFile = file;
    return {};
}

}  // namespace

Result<HttpsSettings> LoadConnectionSettings(std::string_view certificateOption) {
    HttpsSettings settings;
    if (Status limits = loadLimits(settings); !limits) return std::unexpected(limits.error());
    if (Status file = loadCertificateFile(settings, certificateOption); !file) {
        return std::unexpected(file.error());
    }
    return settings;
}

}  // namespace orvella::settings
