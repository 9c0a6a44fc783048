#include "cmd/outcome.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "cli/fd_output.h"
#include "cmd/failure_hint.h"
#include "logging/log.h"

namespace orvella::cmd {
namespace {

// True when standard output and standard error show on the same terminal: the failure's text has
// left the cursor at the end of its line there, so what follows on standard error needs a line
// break first.
bool sharedTerminal() {
    struct stat out {};
    struct stat err {};
    if (!::isatty(STDOUT_FILENO) || !::isatty(STDERR_FILENO)) return false;
    if (::fstat(STDOUT_FILENO, &out) != 0 || ::fstat(STDERR_FILENO, &err) != 0) return false;
    return out.st_rdev == err.st_rdev;
}

// The hint lines after a failure, on standard error so that standard output keeps its texts.
void printHints(const Error& error) {
    std::string lines;
    if (auto hint = HintFor(error)) lines += *hint + "\n";
    if (auto log = LogFileHint(logging::LogFilePath())) lines += *log + "\n";
    if (lines.empty()) return;
    if (sharedTerminal()) lines.insert(0, "\n");
    cli::WriteAll(STDERR_FILENO, lines);
}

}  // namespace

int ReportOutcome(const Status& outcome, const OutcomeTexts& texts) {
    if (!outcome) {
        std::string failure(texts.failure);
        cli::WriteAll(STDOUT_FILENO, failure + ":\r\n" + outcome.error().text);
        logging::Errorf(failure + ":\r\n%s", outcome.error().text);
        printHints(outcome.error());
        return 1;
    }
    std::string success(texts.success);
    cli::WriteAll(STDOUT_FILENO, success + "\r\n");
    logging::Infof(success);
    return 0;
}

}  // namespace orvella::cmd
