// Reading PEM certificates with the system's crypt32, for the Windows build: the certificate file
// check (certificate_file_win.cpp) and the transport's own trust (https_transport_winhttp.cpp).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvella::solarwinds::windows {

// The DER form of every certificate block ("-----BEGIN CERTIFICATE-----" to "-----END
// CERTIFICATE-----") in `pem` that crypt32 can read as a certificate, in file order. Blocks that
// are damaged are left out.
std::vector<std::string> PemCertificatesDer(std::string_view pem);

// The text of the file at `path` (a UTF-8 path), or nothing when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& text);

}  // namespace orvella::solarwinds::windows
