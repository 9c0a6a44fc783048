// The process-wide HTTPS client configuration shared by every SWIS request.
//
// Thread-safety: ConfigureHttps and the setters are called on the main thread while no request
// runs; requests read the settings concurrently.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace orvella::solarwinds {

// Establishes the process-wide transport: certificate verification against the system trust store
// with host-name checking, connection set-up limits (30 s to connect, 10 s for the TLS handshake),
// and from the environment:
//   ORVELLA_SW_CA_CERT   a PEM file of certificates to trust (SetTrustedCertificateFile);
//   ORVELLA_SW_TIMEOUT   seconds a whole exchange may take, default 120, 0 for no limit;
//   ORVELLA_SW_PARALLEL  requests in flight at once, default 32, 0 for no limit.
// A value that is not a whole non-negative number leaves the default. Makes no network request.
void ConfigureHttps();

// Names a PEM file of certificates to trust instead of the system store; the server's chain must
// verify against that file alone and its host name is not compared. Empty restores the default.
void SetTrustedCertificateFile(const std::string& path);
const std::string& TrustedCertificateFile();

// How long one exchange may take, from the start of the connection to the end of the answer;
// past it the server counts as unreachable. Zero means no limit.
void SetExchangeTimeLimit(std::chrono::seconds limit);
std::chrono::seconds ExchangeTimeLimit();

// How many SWIS requests may be in flight at once across the process (and so how many
// connections the transport keeps); zero means no limit.
void SetParallelRequestLimit(std::size_t limit);
std::size_t ParallelRequestLimit();

}  // namespace orvella::solarwinds
