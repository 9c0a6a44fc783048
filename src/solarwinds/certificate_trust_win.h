// Checking the certificate a server presents to the WinHTTP transport, with the system's crypt32:
// against the system store as WinHTTP itself would, or against the certificates a request trusts
// instead of it; and describing it for a person who is asked whether to trust it.
#pragma once

#include <windows.h>

#include <wincrypt.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"

namespace orvella::solarwinds::windows {

struct CertificateFree {
    void operator()(PCCERT_CONTEXT certificate) const { CertFreeCertificateContext(certificate); }
};
using Certificate = std::unique_ptr<const CERT_CONTEXT, CertificateFree>;

// The certificate's SHA-256 fingerprint, subject and PEM text; nothing when one of them cannot be
// had.
std::optional<PeerCertificate> DescribeCertificate(PCCERT_CONTEXT certificate);

// The certificates a request trusts instead of the system store: those of the certificate file,
// or the one PEM certificate a person chose. crypt32 cannot build a chain against these alone
// (an engine with an exclusive root is not available everywhere), so the chain is walked here:
// from the presented certificate through the intermediates the server sent, each within its
// validity and signed by the next, to one equal to an anchor or signed by one. The host name is
// not compared, as for a certificate file on the other platforms.
class Anchors {
  public:
    explicit Anchors(const std::vector<std::string>& der);

    bool Trust(PCCERT_CONTEXT presented) const;

  private:
    std::vector<Certificate> anchors_;
};

// Whether the system store trusts `presented` for `host`, as WinHTTP's own check decides.
bool SystemTrusts(PCCERT_CONTEXT presented, const std::wstring& host);

}  // namespace orvella::solarwinds::windows
