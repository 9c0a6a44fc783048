/*
 * Loads the connection settings a run starts with, and hands out clients that trust one chosen
 * certificate, reusing the transport already made for the same PEM text.
 */
#include "installer/run_context.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "settings/connection_settings.h"

namespace orvella::installer {

Result<std::unique_ptr<RunContext>> OpenRun(std::string_view certificateFile) {
    Result<solarwinds::HttpsSettings> https = settings::LoadConnectionSettings(certificateFile);
    if (!https) return std::unexpected(https.error());
    return std::make_unique<RunContext>(std::move(*https));
}

solarwinds::SolarWindsClient RunContext::ConnectTrusting(solarwinds::SolarWindsServer server,
                                                         const std::string& pem) {
    auto same = std::ranges::find_if(
        trusting_, [&pem](const auto& t) { return t->Settings().trustedCertificatePem == pem; });
    if (same == trusting_.end()) {
        solarwinds::HttpsSettings settings = https_.Settings();
        // The copied settings may name a certificate file of their own; it is cleared so that the
        // PEM text alone is trusted.
        settings.trustedCertificateFile.clear();
        settings.trustedCertificatePem = pem;
        trusting_.push_back(std::make_unique<solarwinds::HttpsTransport>(std::move(settings)));
        // push_back invalidates the iterator the search left, so it is taken again.
        same = std::prev(trusting_.end());
    }
    return {std::move(server), **same};
}

}  // namespace orvella::installer
