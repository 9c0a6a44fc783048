// The process-wide HTTPS client configuration shared by every SWIS request.
//
// Thread-safety: ConfigureHttps and SetTrustedCertificateFile are called on the main thread while
// no request runs; requests read the settings concurrently.
#pragma once

#include <string>

namespace orvella::solarwinds {

// Establishes the process-wide transport: certificate verification against the system trust store
// with host-name checking, connection set-up limits, and the trusted-certificate file named by the
// environment variable ORVELLA_SW_CA_CERT, if set. Makes no network request.
void ConfigureHttps();

// Names a PEM file of certificates to trust instead of the system store; the server's chain must
// verify against that file alone and its host name is not compared. Empty restores the default.
void SetTrustedCertificateFile(const std::string& path);
const std::string& TrustedCertificateFile();

}  // namespace orvella::solarwinds
