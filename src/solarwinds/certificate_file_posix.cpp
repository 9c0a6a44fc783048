/*
 * Reads PEM files of certificates with OpenSSL, either to explain why a file cannot be used or to
 * list the fingerprints of what it holds. Both public functions load the whole file into memory
 * first and parse it from there. The check stops at the first certificate it can read, while the
 * listing goes on through the file. Each clears OpenSSL's error queue after parsing, since that
 * queue belongs to the thread and a leftover entry could be taken for the failure of a later call.
 */
#include "solarwinds/certificate_file.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <system_error>

#include <fmt/format.h>

namespace orvella::solarwinds {
namespace {

using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;

// Whether the text holds a certificate OpenSSL can read, as libcurl will read the file.
bool holdsPemCertificate(const std::string& text) {
    // The BIO reads straight from the text's memory without copying it, so the text must outlive
    // it.
    Bio bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())), BIO_free);
    if (!bio) return false;
    // The reader passes over PEM blocks of other types, so a private key placed before the
    // certificate does not make the check fail.
    X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
    ERR_clear_error();  // a failed read leaves its reasons on this thread's error queue
    if (certificate == nullptr) return false;
    X509_free(certificate);
    return true;
}

// Nothing means the file could not be read; an empty string means it was read and has no content.
// CheckCertificateFile gives each its own sentence.
std::optional<std::string> wholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

}  // namespace

std::vector<std::string> CertificateFileFingerprints(const std::string& path) {
    std::vector<std::string> fingerprints;
    auto text = wholeFile(path);
    if (!text) return fingerprints;
    Bio bio(BIO_new_mem_buf(text->data(), static_cast<int>(text->size())), BIO_free);
    // Each read continues where the last one stopped. The loop ends at the end of the text or at
    // the first certificate that cannot be read, so those after a damaged one are not listed.
    while (bio) {
        X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
        if (certificate == nullptr) break;
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        // OpenSSL sets size to the bytes written, 32 for SHA-256, and only that part of the larger
        // buffer is formatted. A certificate whose digest fails is left out.
        if (X509_digest(certificate, EVP_sha256(), digest, &size) == 1) {
            fingerprints.push_back(FingerprintText({digest, size}));
        }
        X509_free(certificate);
    }
    ERR_clear_error();  // the read that ends the loop leaves its reason on the error queue
    return fingerprints;
}

Status CheckCertificateFile(const std::string& path, std::string_view source) {
    auto fail = [&](std::string_view what) {
        return Fail(fmt::format("The certificate file \"{}\" given by {} {}", path, source, what));
    };
    std::error_code error;
    auto status = std::filesystem::status(path, error);
    // This comes before the test of error because a missing path may set error too, and would then
    // be reported as unreadable.
    if (status.type() == std::filesystem::file_type::not_found) return fail("does not exist");
    if (error) return fail("cannot be read");
    if (status.type() == std::filesystem::file_type::directory) {
        return fail("is a folder, not a file");
    }
    auto text = wholeFile(path);
    if (!text) return fail("cannot be read");
    if (text->empty()) return fail("is empty");
    if (!holdsPemCertificate(*text)) return fail("holds no PEM certificate");
    return {};
}

}  // namespace orvella::solarwinds
