#include "installer/run_context.h"

#include "settings/connection_settings.h"

namespace orvella::installer {

Result<std::unique_ptr<RunContext>> OpenRun(std::string_view certificateFile) {
    Result<solarwinds::HttpsSettings> https = settings::LoadConnectionSettings(certificateFile);
    if (!https) return std::unexpected(https.error());
    return std::make_unique<RunContext>(std::move(*https));
}

}  // namespace orvella::installer
