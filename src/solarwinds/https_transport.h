// The HTTPS transport behind the program's SWIS requests: certificate verification, time limits
// and the request bound as its HttpsSettings give them, the proxy chosen per request from the
// environment (proxy.h), bounded connection set-up (30 s to connect, 10 s for the TLS handshake;
// time_limits.h), and connections kept alive between requests.
//
// Thread-safety: Exchange may be called from any number of threads at once. Each call borrows one
// transfer handle (with the connections it keeps) from the transport's pool; at most
// parallelRequestLimit handles are in use at once, further callers wait for one to come back.
#pragma once

#include <memory>

#include "solarwinds/https_settings.h"
#include "solarwinds/transport.h"

namespace orvella::solarwinds {

class HttpsTransport final : public Transport {
  public:
    explicit HttpsTransport(HttpsSettings settings);
    ~HttpsTransport() override;
    HttpsTransport(const HttpsTransport&) = delete;
    HttpsTransport& operator=(const HttpsTransport&) = delete;

    transport::Answer Exchange(const transport::Request& request) override;
    std::size_t ParallelRequestLimit() const override { return settings_.parallelRequestLimit; }
    std::size_t RetryLimit() const override { return settings_.retryLimit; }
    const HttpsSettings& Settings() const { return settings_; }
    std::string_view TrustedCertificateFile() const override {
        return settings_.trustedCertificatePem.empty() ? settings_.trustedCertificateFile
                                                       : std::string_view();
    }

  private:
    class HandlePool;
    HttpsSettings settings_;
    std::unique_ptr<HandlePool> pool_;
};

}  // namespace orvella::solarwinds
