// The uninstall workflow: deletes every action of either title, one request after another.
#include <string>

#include "installer/steps.h"
#include "installer/workflows.h"
#include "logging/log.h"

namespace orvella::installer {

Status Uninstall(const solarwinds::SolarWindsClient& client) {
    logging::Debugf("Uninstalling solarwinds integration...");
    for (std::string_view title : {kTriggerActionTitle, kResetActionTitle}) {
        auto found = client.GetActionsByTitle(std::string(title));
        if (!found) return std::unexpected(found.error());
        for (const auto& action : found->Results) {
            if (auto deleted = client.DeleteResource(action.URI); !deleted) return deleted;
        }
    }
    return {};
}

Status Uninstall() {
    return Uninstall(solarwinds::SW);
}

}  // namespace orvella::installer
