// Checking, before any request, that a file named as trusted certificates can serve as one: the
// transport would otherwise fail on the first request with nothing but "Cannot reach".
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"

namespace orvella::solarwinds {

// Succeeds when `path` names a readable file holding at least one PEM certificate. Otherwise one
// sentence naming the file and `source`, the option or variable it came from: the file does not
// exist, cannot be read, is empty or holds no PEM certificate.
Status CheckCertificateFile(const std::string& path, std::string_view source);

}  // namespace orvella::solarwinds
