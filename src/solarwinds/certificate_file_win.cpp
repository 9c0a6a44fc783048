// The certificate file check on Windows: crypt32 reads the PEM, as the transport will.
#include <windows.h>

#include <wincrypt.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <fmt/format.h>

#include "platform/wide_text_win.h"
#include "solarwinds/certificate_file.h"
#include "solarwinds/pem_certificates_win.h"

namespace orvella::solarwinds {
namespace windows {
namespace {

// Both markers must match exactly; blocks with other labels, such as private keys, are passed
// over.
constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view kEnd = "-----END CERTIFICATE-----";

// By its UTF-16 name, as the system keeps it. The conversion never fails: a byte that is not
// UTF-8 becomes U+FFFD and names a file that does not exist, where the library's own conversion of
// a char8_t string would throw.
std::filesystem::path pathOf(const std::string& utf8) {
    return std::filesystem::path(platform::WideFromUtf8(utf8));
}

}  // namespace

// Returns the DER bytes of the certificates in the order of the text. A block that does not decode
// or parse is skipped and the search goes on after it, so one damaged entry does not hide the
// rest.
std::vector<std::string> PemCertificatesDer(std::string_view pem) {
    std::vector<std::string> certificates;
    std::size_t at = 0;
    while ((at = pem.find(kBegin, at)) != std::string_view::npos) {
        std::size_t end = pem.find(kEnd, at);
        // A BEGIN without any END after it leaves nothing complete to decode.
        if (end == std::string_view::npos) break;
        // The block includes both markers, as CRYPT_STRING_BASE64HEADER expects them. With at 10
        // and end 1000, the 25 characters of the END marker make the length 1015.
        std::string block(pem.substr(at, end + kEnd.size() - at));
        // Moving on before the decoding matters: the continue statements below would otherwise
        // find the same block again without end.
        at = end + kEnd.size();
        // The first call has no buffer and only reports the size needed; the second decodes into a
        // buffer of that size.
        DWORD size = 0;
        if (!CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()),
                                  CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
            continue;
        }
        std::string der(size, '\0');
        if (!CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()),
                                  CRYPT_STRING_BASE64HEADER, reinterpret_cast<BYTE*>(der.data()),
                                  &size, nullptr, nullptr)) {
            continue;
        }
        // The second call sets size to the bytes it wrote, so the string ends where the DER does.
        der.resize(size);
        // Only what parses as a certificate counts, as it would for the handshake.
        PCCERT_CONTEXT certificate = CertCreateCertificateContext(
            X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), size);
        if (certificate == nullptr) continue;
        CertFreeCertificateContext(certificate);
        certificates.push_back(std::move(der));
    }
    return certificates;
}

// When the file cannot be opened, text is left as it was; callers must look at the result before
// using it.
bool ReadWholeFile(const std::string& path, std::string& text) {
    std::ifstream in(pathOf(path), std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace windows

std::vector<std::string> CertificateFileFingerprints(const std::string& path) {
    std::vector<std::string> fingerprints;
    std::string text;
    if (!windows::ReadWholeFile(path, text)) return fingerprints;
    for (const std::string& der : windows::PemCertificatesDer(text)) {
        // A SHA-256 digest is 32 bytes. Going in, size tells the room in the buffer; coming out,
        // it tells how many bytes were written.
        BYTE digest[32];
        DWORD size = sizeof digest;
        if (CryptHashCertificate2(BCRYPT_SHA256_ALGORITHM, 0, nullptr,
                                  reinterpret_cast<const BYTE*>(der.data()),
                                  static_cast<DWORD>(der.size()), digest, &size)) {
            fingerprints.push_back(FingerprintText({digest, size}));
        }
    }
    return fingerprints;
}

// The checks run from the path to the content, so the sentence names the first thing that is
// wrong. The content check uses the same parser as CertificateFileFingerprints, so both agree on
// what counts as a certificate.
Status CheckCertificateFile(const std::string& path, std::string_view source) {
    auto fail = [&](std::string_view what) {
        return Fail(fmt::format("The certificate file \"{}\" given by {} {}", path, source, what));
    };
    std::error_code error;
    auto status = std::filesystem::status(windows::pathOf(path), error);
    // Tested ahead of error, which a missing path may set as well; the more exact sentence would
    // otherwise be lost.
    if (status.type() == std::filesystem::file_type::not_found) return fail("does not exist");
    if (error) return fail("cannot be read");
    if (status.type() == std::filesystem::file_type::directory) {
        return fail("is a folder, not a file");
    }
    std::string text;
    if (!windows::ReadWholeFile(path, text)) return fail("cannot be read");
    if (text.empty()) return fail("is empty");
    if (windows::PemCertificatesDer(text).empty()) return fail("holds no PEM certificate");
    return {};
}

}  // namespace orvella::solarwinds
