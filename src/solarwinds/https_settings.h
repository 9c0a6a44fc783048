// The settings of the HTTPS transport (https_transport.h), as one value: which certificates the
// server's chain must verify against, how long an exchange may take, how many requests may be in
// flight at once, how often a transient failure is tried again. The program builds it once, from
// the environment and the command line's certificate option, and hands it to the transport before
// any request runs.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/error.h"

namespace orvella::solarwinds {

struct HttpsSettings {
    // A PEM file of certificates to trust instead of the system store; the server's chain must
    // verify against that file alone and its host name is not compared. Empty: the system store,
    // with host-name checking.
    std::string trustedCertificateFile{};
    // One PEM certificate to trust and nothing else, in place of the file and the system store;
    // the host name is not compared. The window sets it when a person chose to trust the
    // certificate a server presented; it is never stored.
    std::string trustedCertificatePem{};
    // How long one exchange may take, from the start of the connection to the end of the answer;
    // past it the server counts as unreachable. Zero means no limit.
    std::chrono::seconds exchangeTimeLimit{120};
    // How many requests may be in flight at once across the transport (and so how many
    // connections it keeps); zero means no limit.
    std::size_t parallelRequestLimit = 32;
    // How many times a request that failed transiently (dropped connection, answer cut off, time
    // limit, 5xx answer) is sent again; zero sends every request once.
    std::size_t retryLimit = 2;
};

// The ranges the environment may set.
inline constexpr std::size_t kMostExchangeTimeLimitSeconds = 86400;
inline constexpr std::size_t kMostParallelRequests = 1024;
inline constexpr std::size_t kMostRetries = 10;

// The defaults, overridden from the environment, and the certificate file checked:
//   ORVELLA_SW_CA_CERT   trustedCertificateFile (`certificateOption` wins when not empty);
//   ORVELLA_SW_TIMEOUT   exchangeTimeLimit in seconds, 0 to 86400;
//   ORVELLA_SW_PARALLEL  parallelRequestLimit, 0 to 1024;
//   ORVELLA_SW_RETRIES   retryLimit, 0 to 10.
// A variable that is set but empty counts as unset. A number that is not a whole number in its
// range fails with a sentence naming the variable and the value; a certificate file that is
// missing, unreadable, empty or holds no PEM certificate fails with a sentence naming the file and
// where it was given. Nothing is sent before the caller has the settings.
Result<HttpsSettings> LoadHttpsSettings(std::string_view certificateOption = {});

}  // namespace orvella::solarwinds
