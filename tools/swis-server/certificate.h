// The server's TLS identity: a self-signed certificate made at start-up, as a SWIS server makes
// one at install time (common name "SolarWinds-Orion", no subjectAltName), optionally with a
// subjectAltName for 127.0.0.1 and localhost; or one read from PEM files.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace orvella::swis {

struct X509Free {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

struct ServerIdentity {
    std::unique_ptr<X509, X509Free> certificate;
    std::unique_ptr<EVP_PKEY, PkeyFree> key;
};

inline constexpr const char* kCertificateCommonName = "SolarWinds-Orion";

std::expected<ServerIdentity, std::string> MakeSelfSignedIdentity(bool withSubjectAltName);
std::expected<ServerIdentity, std::string> LoadIdentity(const std::string& certificateFile,
                                                        const std::string& keyFile);
std::string CertificatePem(X509* certificate);

}  // namespace orvella::swis
