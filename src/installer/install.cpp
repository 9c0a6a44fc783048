// The install workflow: both actions side by side, each with its assignments.
#include "installer/steps.h"
#include "installer/task_group.h"
#include "installer/workflows.h"
#include "logging/log.h"

namespace orvella::installer {

Status Install(const solarwinds::SolarWindsClient& client) {
    logging::Debugf("Installing solarwinds integration...");
    auto alerts = client.GetAlerts();
    if (!alerts) {
        logging::Errorf("%s", alerts.error().text);
        return std::unexpected(alerts.error());
    }

    // One bound for the assignment requests of both actions together.
    TaskRunner assignmentTasks(client.Carrier().ParallelRequestLimit());
    TaskGroup group(2);
    TaskRunner actionTasks(0);
    for (auto step : {createOrvellaTriggerAction, createOrvellaResetAction}) {
        actionTasks.Post([&client, &group, &alerts = *alerts, &assignmentTasks, step] {
            TaskExit exit(group);
            if (auto done = step(client, alerts, assignmentTasks); !done) {
                group.Report(done.error());
            }
        });
    }
    group.Wait();
    return group.Result();
}

Status Install() {
    return Install(solarwinds::SW);
}

}  // namespace orvella::installer
