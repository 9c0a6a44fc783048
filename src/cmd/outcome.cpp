#include "cmd/outcome.h"

#include <string>

#include "core/quote.h"
#include "logging/log.h"
#include "platform/descriptors.h"
#include "platform/fd_output.h"
#include "platform/process.h"
#include "settings/failure_hint.h"

namespace orvella::cmd {
namespace {

// True when standard output and standard error reach the same terminal, file or pipe (`2>&1`,
// cron mail, both appended to one file): the failure's text has left the last line open there,
// so what follows on standard error needs a line end first.
bool sharedOutput() {
    return platform::SameDestination(platform::kStandardOutput, platform::kStandardError);
}

// A terminal gets the line ends the outcome lines use.
const char* lineEnd() {
    return platform::IsTerminal(platform::kStandardError) ? "\r\n" : "\n";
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

bool WriteResult(std::string_view text) {
    if (platform::WriteAll(platform::kStandardOutput, text) != platform::WriteOutcome::Failed) return true;
    logging::Errorf("The result could not be written to standard output");
    platform::WriteAll(
        platform::kStandardError,
        std::string("Error: the result could not be written to standard output") + lineEnd());
    return false;
}

int ReportOutcome(const Status& outcome, const OutcomeTexts& texts, std::string_view after) {
    if (!outcome) {
        std::string failure(texts.failure);
        // The text may carry what the server stores, such as an action's type.
        bool written = WriteResult(failure + ":\r\n" + EscapeControls(outcome.error().text));
        // Before anything else reaches the shared place, the log's own line included.
        if (written && sharedOutput()) platform::WriteAll(platform::kStandardError, lineEnd());
        logging::Errorf(failure + ":\r\n%s", outcome.error().text);
        platform::WriteAll(platform::kStandardError,
                           std::string(after) + hintLines(outcome.error()));
        return 1;
    }
    std::string success(texts.success);
    bool written = WriteResult(success + "\r\n");
    logging::Infof(success);
    platform::WriteAll(platform::kStandardError, std::string(after));
    return written ? 0 : 1;
}

}  // namespace orvella::cmd
