/*
 * Connects a workflow to its display: progress steps go to the progress line and the interruption
 * log, and the end result goes to the outcome report and the log.
 */
#include "cmd/workflow_display.h"

#include <string>
#include <utility>

#include "installer/progress_text.h"
#include "logging/log.h"
#include "platform/descriptors.h"
#include "platform/fd_output.h"
#include "platform/process.h"

namespace orvella::cmd {

// The callbacks keep references, so `line` and `interruptions` must outlive the returned pacer.
// Both word a step through ProgressText, so the screen and the log agree.
installer::ProgressPacer PaceProgressOn(cli::ProgressLine& line, InterruptionLog& interruptions,
                                        installer::ProgressPacer::Now now) {
    return installer::ProgressPacer(
        [&line](const installer::ProgressStep& step) {
            line.Draw(installer::ProgressText(step.activity, step.done, step.total));
        },
        [&interruptions](const installer::ProgressStep& step) {
            interruptions.Note(installer::ProgressText(step.activity, step.done, step.total));
        },
        std::move(now));
}

int ReportWorkflowOutcome(const Status& outcome, const OutcomeTexts& texts,
                          const installer::WorkflowSummary& summary) {
    std::string text = installer::FormatSummary(summary);
    const bool terminal = platform::IsTerminal(platform::kStandardError);
    const char* lineEnd = terminal ? "\r\n" : "\n";
    std::string after;
    // The warning about lost actions needs a failed outcome as well as the flag; after a success
    // it is left out.
    if (!outcome && summary.previousActionsLost) {
        after += std::string(installer::kPreviousActionsLost) + lineEnd;
    }
    // The summary is shown only at a terminal, but the log receives it in either case.
    if (terminal) after += text + lineEnd;
    int status = ReportOutcome(outcome, texts, after);
    logging::Infof("%s", text);
    return status;
}

}  // namespace orvella::cmd
