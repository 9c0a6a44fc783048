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

// The hint lines after a failure. A terminal gets the line ends the outcome lines use.
std::string hintLines(const Error& error) {
    const char* end = ::isatty(STDERR_FILENO) ? "\r\n" : "\n";
    std::string lines;
    if (auto hint = HintFor(error)) lines += *hint + end;
    if (auto log = LogFileHint(logging::LogFilePath())) lines += *log + end;
    return lines;
}

}  // namespace

int ReportOutcome(const Status& outcome, const OutcomeTexts& texts, std::string_view after) {
    if (!outcome) {
        std::string failure(texts.failure);
        cli::WriteAll(STDOUT_FILENO, failure + ":\r\n" + outcome.error().text);
        logging::Errorf(failure + ":\r\n%s", outcome.error().text);
        std::string lines = std::string(after) + hintLines(outcome.error());
        if (!lines.empty() && sharedTerminal()) lines = "\r\n" + lines;
        cli::WriteAll(STDERR_FILENO, lines);
        return 1;
    }
    std::string success(texts.success);
    cli::WriteAll(STDOUT_FILENO, success + "\r\n");
    logging::Infof(success);
    cli::WriteAll(STDERR_FILENO, std::string(after));
    return 0;
}

}  // namespace orvella::cmd
