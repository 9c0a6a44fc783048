#include "solarwinds/https_settings.h"

#include <cstdlib>

namespace orvella::solarwinds {
namespace {
std::string trustedCertificateFile;
}

void ConfigureHttps() {
    if (const char* file = std::getenv("ORVELLA_SW_CA_CERT")) trustedCertificateFile = file;
}

void SetTrustedCertificateFile(const std::string& path) { trustedCertificateFile = path; }
const std::string& TrustedCertificateFile() { return trustedCertificateFile; }

}  // namespace orvella::solarwinds
