#include "cmd/outcome.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "cli/fd_output.h"
#include "logging/log.h"
#include "settings/failure_hint.h"

namespace orvella::cmd {
namespace {

// True when standard output and standard error reach the same terminal, file or pipe (`2>&1`,
// cron mail, both appended to one file): the failure's text has left the last line open there,
// so what follows on standard error needs a line end first.
bool sharedOutput() {
    struct stat out {};
    struct stat err {};
    if (::fstat(STDOUT_FILENO, &out) != 0 || ::fstat(STDERR_FILENO, &err) != 0) return false;
    if (::isatty(STDOUT_FILENO) && ::isatty(STDERR_FILENO)) return out.st_rdev == err.st_rdev;
    return out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

// A terminal gets the line ends the outcome lines use.
const char* lineEnd() {
    return ::isatty(STDERR_FILENO) ? "\r\n" : "\n";
}

// The hint lines after a failure.
std::string hintLines(const Error& error) {
    const char* end = lineEnd();
    std::string lines;
    if (auto hint = settings::HintFor(error, settings::Face::CommandLine)) lines += *hint + end;
    if (auto certificate = settings::CertificateLine(error)) lines += *certificate + end;
    if (auto log = settings::LogFileHint(logging::LogFilePath())) lines += *log + end;
    return lines;
}

}  // namespace

int ReportOutcome(const Status& outcome, const OutcomeTexts& texts, std::string_view after) {
    if (!outcome) {
        std::string failure(texts.failure);
        cli::WriteAll(STDOUT_FILENO, failure + ":\r\n" + outcome.error().text);
        // Before anything else reaches the shared place, the log's own line included.
        if (sharedOutput()) cli::WriteAll(STDERR_FILENO, lineEnd());
        logging::Errorf(failure + ":\r\n%s", outcome.error().text);
        cli::WriteAll(STDERR_FILENO, std::string(after) + hintLines(outcome.error()));
        return 1;
    }
    std::string success(texts.success);
    cli::WriteAll(STDOUT_FILENO, success + "\r\n");
    logging::Infof(success);
    cli::WriteAll(STDERR_FILENO, std::string(after));
    return 0;
}

}  // namespace orvella::cmd
