// The install workflow: both actions side by side, each with its assignments.
#include "installer/steps.h"
#include "installer/task_group.h"
#include "installer/workflows.h"
#include "logging/log.h"
#include "solarwinds/https_settings.h"

namespace orvella::installer {

Status Install() {
    logging::Debugf("Installing solarwinds integration...");
    auto alerts = solarwinds::SW.GetAlerts();
    if (!alerts) {
        logging::Errorf("%s", alerts.error().text);
        return std::unexpected(alerts.error());
    }

    // One bound for the assignment requests of both actions together.
    TaskRunner assignmentTasks(solarwinds::ParallelRequestLimit());
    TaskGroup group(2);
    TaskRunner actionTasks(0);
    for (auto step : {createOrvellaTriggerAction, createOrvellaResetAction}) {
        actionTasks.Post([&group, &alerts = *alerts, &assignmentTasks, step] {
            TaskExit exit(group);
            if (auto done = step(alerts, assignmentTasks); !done) group.Report(done.error());
        });
    }
    group.Wait();
    return group.Result();
}

}  // namespace orvella::installer
