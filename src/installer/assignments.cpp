// Assigning an action to every alert definition in its category.
#include "installer/steps.h"
#include "installer/task_group.h"

namespace orvella::installer {

Status assignActionToAlerts(const solarwinds::SolarWindsClient& client, std::int64_t actionId,
                            const solarwinds::GetAlertsResponse& alerts, bool reset,
                            TaskRunner& runner) {
    auto existing = client.GetActionAssignments(actionId);
    if (!existing) return Fail("Could not fetch action assignments from SolarWinds server");
    const solarwinds::GetActionAssignmentsResponse& assignments = *existing;

    TaskGroup group(alerts.Results.size());
    for (const auto& alert : alerts.Results) {
        runner.Post([&client, &group, &assignments, actionId, alertId = alert.AlertID, reset] {
            TaskExit exit(group);
            if (isActionAssigned(actionId, alertId, reset, assignments)) return;
            auto created = client.CreateActionAssignment(actionId, alertId, reset);
            if (!created) group.Report(created.error());
        });
    }
    group.Wait();
    return group.Result();
}

bool isActionAssigned(std::int64_t actionId, std::int64_t parentId, bool reset,
                      const solarwinds::GetActionAssignmentsResponse& assignments) {
    std::string_view category = reset ? "Reset" : "Trigger";
    for (const auto& row : assignments.Results) {
        if (row.ActionID == actionId && row.ParentID == parentId && row.CategoryType == category) {
            return true;
        }
    }
    return false;
}

}  // namespace orvella::installer
