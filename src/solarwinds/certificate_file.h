// Checking, before any request, that a file named as trusted certificates can serve as one: the
// transport would otherwise fail on the first request with nothing but "Cannot reach".
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace orvella::solarwinds {

// Succeeds when `path` names a readable file holding at least one PEM certificate. Otherwise one
// sentence naming the file and `source`, the option or variable it came from: the file does not
// exist, cannot be read, is empty or holds no PEM certificate.
Status CheckCertificateFile(const std::string& path, std::string_view source);

// The SHA-256 fingerprints of the certificates in the PEM file at `path`, in file order, in the
// form of PeerCertificate::sha256; empty when it cannot be read or holds none.
std::vector<std::string> CertificateFileFingerprints(const std::string& path);

// `digest` as upper-case hex pairs joined by ':', the form fingerprints are shown in.
inline std::string FingerprintText(std::span<const unsigned char> digest) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char byte : digest) {
        if (!text.empty()) text += ':';
        text += kHex[byte >> 4];
        text += kHex[byte & 0xf];
    }
    return text;
}

}  // namespace orvella::solarwinds
