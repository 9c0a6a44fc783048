// The settings of the HTTPS transport (https_transport.h), as one value: which certificates the
// server's chain must verify against, how long an exchange may take, how many requests may be in
// flight at once. The program builds it once, from the environment and the command line's
// certificate option, and hands it to the transport before any request runs.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace orvella::solarwinds {

struct HttpsSettings {
    // A PEM file of certificates to trust instead of the system store; the server's chain must
    // verify against that file alone and its host name is not compared. Empty: the system store,
    // with host-name checking.
    std::string trustedCertificateFile;
    // How long one exchange may take, from the start of the connection to the end of the answer;
    // past it the server counts as unreachable. Zero means no limit.
    std::chrono::seconds exchangeTimeLimit{120};
    // How many requests may be in flight at once across the transport (and so how many
    // connections it keeps); zero means no limit.
    std::size_t parallelRequestLimit = 32;
};

// The defaults, overridden from the environment:
//   ORVELLA_SW_CA_CERT   trustedCertificateFile;
//   ORVELLA_SW_TIMEOUT   exchangeTimeLimit in seconds;
//   ORVELLA_SW_PARALLEL  parallelRequestLimit.
// A number that is not a whole non-negative number leaves the default.
HttpsSettings HttpsSettingsFromEnvironment();

}  // namespace orvella::solarwinds
