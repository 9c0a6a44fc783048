#include "cmd/workflow_display.h"

#include <unistd.h>

#include <string>

#include "cli/fd_output.h"
#include "logging/log.h"
#include "platform/process.h"

namespace orvella::cmd {

installer::ProgressCallback DrawProgressOn(cli::ProgressLine& line) {
    return [&line](std::string_view activity, std::size_t done, std::size_t total) {
        if (total == 0) {
            line.Update(activity);
        } else {
            line.Update(activity, done, total);
        }
    };
}

void ReportSummary(const installer::WorkflowSummary& summary, bool failed) {
    std::string text = installer::FormatSummary(summary);
    logging::Infof("%s", text);
    if (!platform::IsTerminal(STDERR_FILENO)) return;
    std::string lineStart = failed && platform::IsTerminal(STDOUT_FILENO) ? "\r\n" : "";
    cli::WriteAll(STDERR_FILENO, lineStart + text + "\r\n");
}

}  // namespace orvella::cmd
