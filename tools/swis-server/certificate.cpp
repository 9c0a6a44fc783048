/*
 * Produces the certificate and private key for TLS, either by generating a self-signed pair or by
 * loading one from PEM files, and writes a certificate back as PEM text. Both ways return a
 * ServerIdentity that owns its OpenSSL objects, or a message saying what failed; partly built
 * objects are released by their smart pointers.
 */
#include "swis-server/certificate.h"

#include <cstdio>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

namespace orvella::swis {
namespace {

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

bool addExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is passed as both issuer and subject because it signs itself.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) return false;
    bool added = X509_add_ext(cert, ext, -1) == 1;
    // X509_add_ext stores a copy, so the extension is freed whether or not adding it worked.
    X509_EXTENSION_free(ext);
    return added;
}

bool setRandomSerial(X509* cert) {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return false;
    // Clearing the top bit turns a first byte of 0xFF into 0x7F, which keeps the number below
    // 2^127.
    bytes[0] &= 0x7f;  // a positive serial number
    BIGNUM* serial = BN_bin2bn(bytes, sizeof bytes, nullptr);
    bool set = serial && BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert)) != nullptr;
    BN_free(serial);
    return set;
}

}  // namespace

std::expected<ServerIdentity, std::string> MakeSelfSignedIdentity(bool withSubjectAltName) {
    ServerIdentity identity;
    identity.key.reset(EVP_RSA_gen(2048));
    identity.certificate.reset(X509_new());
    X509* cert = identity.certificate.get();
    if (!identity.key || !cert) return std::unexpected("cannot allocate a key and certificate");

    // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert, 2);
    // Starting a day in the past lets a client whose clock is somewhat behind accept the
    // certificate; it ends 3650 days from now.
    X509_gmtime_adj(X509_getm_notBefore(cert), -24L * 3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3650L * 24 * 3600);
    // This pointer belongs to the certificate, so entries added to it change the subject directly
    // and it must not be freed.
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(kCertificateCommonName), -1,
                               -1, 0);
    // The order matters: the key identifier is a hash of the public key, so the key has to be set
    // before that extension is made.
    bool ok = setRandomSerial(cert) && X509_set_issuer_name(cert, name) == 1 &&
              X509_set_pubkey(cert, identity.key.get()) == 1 &&
              addExtension(cert, NID_subject_key_identifier, "hash");
    if (ok && withSubjectAltName) {
        ok = addExtension(cert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    }
    // Signing comes last because the signature covers all the fields and extensions set above.
    // X509_sign returns the signature's size, 0 on failure.
    if (!ok || X509_sign(cert, identity.key.get(), EVP_sha256()) == 0) {
        return std::unexpected("cannot make the self-signed certificate");
    }
    return identity;
}

std::expected<ServerIdentity, std::string> LoadIdentity(const std::string& certificateFile,
                                                        const std::string& keyFile) {
    ServerIdentity identity;
    if (FILE* file = std::fopen(certificateFile.c_str(), "r")) {
        identity.certificate.reset(PEM_read_X509(file, nullptr, nullptr, nullptr));
        std::fclose(file);
    }
    // A file that cannot be opened and one without a readable certificate both end here, with the
    // same message.
    if (!identity.certificate)
        return std::unexpected("cannot read a certificate from " + certificateFile);
    if (FILE* file = std::fopen(keyFile.c_str(), "r")) {
        identity.key.reset(PEM_read_PrivateKey(file, nullptr, nullptr, nullptr));
        std::fclose(file);
    }
    if (!identity.key) return std::unexpected("cannot read a private key from " + keyFile);
    if (X509_check_private_key(identity.certificate.get(), identity.key.get()) != 1) {
        return std::unexpected("the key in " + keyFile + " does not match the certificate");
    }
    return identity;
}

std::string CertificatePem(X509* certificate) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), certificate) != 1) return {};
    char* data = nullptr;
    long size = BIO_get_mem_data(bio.get(), &data);
    // The buffer belongs to the BIO, so it is copied into the string before the BIO is freed on
    // return. The explicit size is needed because the data has no terminating zero.
    return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace orvella::swis
