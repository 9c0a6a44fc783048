// The install workflow: both actions side by side, each with its assignments.
#include <thread>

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
    TaskRunner runner(solarwinds::ParallelRequestLimit());
    TaskGroup group(2);
    auto runStep = [&group, &alerts = *alerts, &runner](auto step) {
        return [&group, &alerts, &runner, step] {
            TaskExit exit(group);
            if (auto done = step(alerts, runner); !done) group.Report(done.error());
        };
    };
    std::jthread trigger(runStep(createOrvellaTriggerAction));
    std::jthread reset(runStep(createOrvellaResetAction));
    group.Wait();
    return group.Result();
}

}  // namespace orvella::installer
