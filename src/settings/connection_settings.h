// The settings of the connection to the SolarWinds server that the setting table does not hold
// (it holds the server's address and credentials, which each face takes from its options or its
// form): the file of certificates to trust and the limits of the HTTPS transport. They come from
// the environment, the certificate file also from the command line's `sw_ca_cert`, and are read
// once per run, before any request, into the value the transport takes
// (solarwinds/https_settings.h).
//
//   ORVELLA_SW_CA_CERT   trustedCertificateFile (`sw_ca_cert` wins when given);
//   ORVELLA_SW_TIMEOUT   exchangeTimeLimit in seconds, 0 to 86400;
//   ORVELLA_SW_PARALLEL  parallelRequestLimit, 0 to 1024;
//   ORVELLA_SW_RETRIES   retryLimit, 0 to 10.
//
// Thread-safety: safe to call from any thread while nothing changes the environment.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/error.h"
#include "solarwinds/https_settings.h"

namespace orvella::settings {

// The command-line option that names the file of certificates to trust; one value serves every
// command that talks to the server.
inline constexpr std::string_view kCertificateOption = "sw_ca_cert";

// The ranges the environment may set.
inline constexpr std::size_t kMostExchangeTimeLimitSeconds = 86400;
inline constexpr std::size_t kMostParallelRequests = 1024;
inline constexpr std::size_t kMostRetries = 10;

// The transport's defaults, overridden from the environment, and the certificate file checked:
// `certificateOption` (the value of `sw_ca_cert`) when it is not empty, else ORVELLA_SW_CA_CERT's.
// A variable that is set but empty counts as unset. A number that is not a whole number in its
// range fails with a sentence naming the variable and the value; a certificate file that is
// missing, unreadable, empty or holds no PEM certificate fails with a sentence naming the file and
// where it was given.
Result<solarwinds::HttpsSettings> LoadConnectionSettings(std::string_view certificateOption = {});

}  // namespace orvella::settings
