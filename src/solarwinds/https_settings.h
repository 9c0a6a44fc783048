// The settings of the HTTPS transport (https_transport.h), as one value: which certificates the
// server's chain must verify against, how long an exchange may take, how many requests may be in
// flight at once, how often a transient failure is tried again. A plain value: the program reads it
// once per run (settings/connection_settings.h) and hands it to the transport before any request
// runs.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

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

}  // namespace orvella::solarwinds
