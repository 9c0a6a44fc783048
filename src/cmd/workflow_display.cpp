#include "cmd/workflow_display.h"

#include <unistd.h>

#include <string>

#include "cli/fd_output.h"
#include "installer/progress_text.h"
#include "logging/log.h"
#include "platform/process.h"

namespace orvella::cmd {

installer::ProgressCallback DrawProgressOn(cli::ProgressLine& line,
                                           InterruptionLog& interruptions) {
    return [&line, &interruptions](std::string_view activity, std::size_t done, std::size_t total) {
        std::string text = installer::ProgressText(activity, done, total);
        interruptions.Note(text);
        line.Update(text);
    };
}

int ReportWorkflowOutcome(const Status& outcome, const OutcomeTexts& texts,
                          const installer::WorkflowSummary& summary) {
    std::string text = installer::FormatSummary(summary);
    int status =
        ReportOutcome(outcome, texts, platform::IsTerminal(STDERR_FILENO) ? text + "\r\n" : "");
    logging::Infof("%s", text);
    return status;
}

}  // namespace orvella::cmd
