/*
 * Decides whether a presented certificate is trusted, and turns one into text a person can
 * compare. Trust takes one of two separate paths: Anchors walks the chain itself against a given
 * set of certificates, while SystemTrusts has crypt32 build the chain and apply its SSL policy to
 * a host name. Both look for intermediates in the store attached to the presented certificate, so
 * that context must still hold its store when they are called. Certificates kept beyond a call are
 * owned through the Certificate pointer, which releases its reference.
 */
#include "solarwinds/certificate_trust_win.h"

#include <cstring>

#include "platform/wide_text_win.h"

namespace orvella::solarwinds::windows {

namespace {

// Hashes the encoded certificate as it was received. An empty result means the hash failed, which
// DescribeCertificate turns into no description.
std::string sha256Fingerprint(PCCERT_CONTEXT certificate) {
    BYTE digest[32];
    DWORD size = sizeof digest;
    if (!CryptHashCertificate2(BCRYPT_SHA256_ALGORITHM, 0, nullptr, certificate->pbCertEncoded,
                               certificate->cbCertEncoded, digest, &size)) {
        return {};
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (DWORD i = 0; i < size; ++i) {
        if (i > 0) text += ':';
        // The high half of the byte comes first: 0x3F is written as 3F.
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0xf];
    }
    return text;
}

// The subject, most significant part last as RFC 2253 writes it, with every control character and
// non-ASCII byte escaped as \XX: the server chose it, and it is printed on terminals.
std::string subjectOf(PCCERT_CONTEXT certificate) {
    DWORD flags = CERT_X500_NAME_STR | CERT_NAME_STR_REVERSE_FLAG;
    CERT_NAME_BLOB* name = &certificate->pCertInfo->Subject;
    // Called without a buffer, it returns the length in characters with the terminating null
    // counted, so a size of 1 is an empty name.
    DWORD size = CertNameToStrW(X509_ASN_ENCODING, name, flags, nullptr, 0);
    if (size <= 1) return {};
    std::wstring wide(size, L'\0');
    CertNameToStrW(X509_ASN_ENCODING, name, flags, wide.data(), size);
    // Cuts off the terminating null that the call wrote into the string.
    wide.resize(size - 1);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    // Escaping works on UTF-8 bytes, not characters, so an é becomes \C3\A9.
    for (unsigned char c : platform::Utf8FromWide(wide)) {
        if (c < 0x20 || c >= 0x7f) {
            escaped += '\\';
            escaped += kHex[c >> 4];
            escaped += kHex[c & 0xf];
        } else {
            escaped += static_cast<char>(c);
        }
    }
    return escaped;
}

std::string pemOf(PCCERT_CONTEXT certificate) {
    DWORD flags = CRYPT_STRING_BASE64HEADER | CRYPT_STRING_NOCR;
    DWORD size = 0;
    if (!CryptBinaryToStringA(certificate->pbCertEncoded, certificate->cbCertEncoded, flags,
                              nullptr, &size)) {
        return {};
    }
    std::string pem(size, '\0');
    if (!CryptBinaryToStringA(certificate->pbCertEncoded, certificate->cbCertEncoded, flags,
                              pem.data(), &size)) {
        return {};
    }
    // The size asked for at first counts the terminating null, the size after writing does not;
    // the resize drops the difference.
    pem.resize(size);
    std::erase(pem, '\r');  // in case the flag is not honoured
    while (!pem.empty() && pem.back() == '\0') pem.pop_back();
    return pem;
}

// A null time means the current time. The call returns 0 inside the validity period, -1 before it
// and 1 after it.
bool withinValidity(PCCERT_CONTEXT certificate) {
    return CertVerifyTimeValidity(nullptr, certificate->pCertInfo) == 0;
}

// Comparing the lengths first keeps memcmp within both buffers.
bool sameCertificate(PCCERT_CONTEXT a, PCCERT_CONTEXT b) {
    return a->cbCertEncoded == b->cbCertEncoded &&
           std::memcmp(a->pbCertEncoded, b->pbCertEncoded, a->cbCertEncoded) == 0;
}

// A matching name only suggests the parent, since anyone can write that name into a certificate.
// The signature, checked with the parent's public key, proves it. The cheaper name comparison goes
// first.
bool issuedBy(PCCERT_CONTEXT child, PCCERT_CONTEXT parent) {
    if (!CertCompareCertificateName(X509_ASN_ENCODING, &child->pCertInfo->Issuer,
                                    &parent->pCertInfo->Subject)) {
        return false;
    }
    return CryptVerifyCertificateSignatureEx(
               0, X509_ASN_ENCODING, CRYPT_VERIFY_CERT_SIGN_SUBJECT_CERT,
               const_cast<CERT_CONTEXT*>(child), CRYPT_VERIFY_CERT_SIGN_ISSUER_CERT,
               const_cast<CERT_CONTEXT*>(parent), 0, nullptr) != FALSE;
}

// A certificate of the server's chain that signed `child`; none for a self-signed one.
Certificate issuerAmong(HCERTSTORE sent, PCCERT_CONTEXT child) {
    if (sent == nullptr) return Certificate();
    PCCERT_CONTEXT candidate = nullptr;
    // Each search call releases the candidate passed to it, so rejected ones need no freeing here.
    // Several certificates may bear the issuer's name, so the search goes on until one has really
    // signed the child.
    while (
        (candidate = CertFindCertificateInStore(sent, X509_ASN_ENCODING, 0, CERT_FIND_SUBJECT_NAME,
                                                &child->pCertInfo->Issuer, candidate))) {
        // A self-signed certificate names itself as issuer and would be found here; leaving it out
        // ends the walk in Trust.
        if (!sameCertificate(candidate, child) && issuedBy(child, candidate)) {
            return Certificate(candidate);  // the search's reference, now ours
        }
    }
    return Certificate();
}

}  // namespace

std::optional<PeerCertificate> DescribeCertificate(PCCERT_CONTEXT certificate) {
    if (certificate == nullptr) return std::nullopt;
    PeerCertificate described{sha256Fingerprint(certificate), subjectOf(certificate),
                              pemOf(certificate)};
    // A missing fingerprint or PEM text makes the description unusable; an empty subject is let
    // through.
    if (described.sha256.empty() || described.pem.empty()) return std::nullopt;
    return described;
}

// Entries that do not parse are left out. If none remains, Trust has nothing to match and refuses
// every certificate.
Anchors::Anchors(const std::vector<std::string>& der) {
    for (const auto& one : der) {
        PCCERT_CONTEXT certificate = CertCreateCertificateContext(
            X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(one.data()),
            static_cast<DWORD>(one.size()));
        if (certificate != nullptr) anchors_.emplace_back(certificate);
    }
}

bool Anchors::Trust(PCCERT_CONTEXT presented) const {
    // The limit ends the walk even if the certificates sent have signed one another in a circle.
    constexpr int kMostDepth = 10;
    // Adds a reference of its own, since current releases what it holds while the caller keeps
    // presented.
    Certificate current(CertDuplicateCertificateContext(presented));
    for (int depth = 0; depth < kMostDepth && current; ++depth) {
        // Comes before the comparison with the anchors, so an expired certificate is refused even
        // when it is itself an anchor.
        if (!withinValidity(current.get())) return false;
        for (const auto& anchor : anchors_) {
            if (sameCertificate(current.get(), anchor.get())) return true;
            // An anchor that is not in the chain but signed this certificate ends the walk too,
            // provided it is within its own validity.
            if (withinValidity(anchor.get()) && issuedBy(current.get(), anchor.get())) {
                return true;
            }
        }
        // One step up the chain. Without an issuer among the certificates sent, current becomes
        // null and the loop ends in a refusal.
        current = issuerAmong(presented->hCertStore, current.get());
    }
    return false;
}

bool SystemTrusts(PCCERT_CONTEXT presented, const std::wstring& host) {
    CERT_CHAIN_PARA chainPara{};
    chainPara.cbSize = sizeof chainPara;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    if (!CertGetCertificateChain(nullptr, presented, nullptr, presented->hCertStore, &chainPara, 0,
                                 nullptr, &chain)) {
        return false;
    }
    // These parameters make the policy judge a server's certificate and compare its names with
    // host, which building the chain alone does not do. The policy structure only points to them,
    // so they must live until the call below.
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.pwszServerName = const_cast<wchar_t*>(host.c_str());
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    // A true return says only that the policy could be checked; the verdict is in dwError, where 0
    // means it was met.
    bool trusted =
        CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status) &&
        status.dwError == 0;
    CertFreeCertificateChain(chain);
    return trusted;
}

}  // namespace orvella::solarwinds::windows
