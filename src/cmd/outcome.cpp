#include "cmd/outcome.h"

#include <unistd.h>

#include <string>

#include "cli/fd_output.h"
#include "logging/log.h"

namespace orvella::cmd {

int ReportOutcome(const Status& outcome, const OutcomeTexts& texts) {
    if (!outcome) {
        std::string failure(texts.failure);
        cli::WriteAll(STDOUT_FILENO, failure + ":\r\n" + outcome.error().text);
        logging::Errorf(failure + ":\r\n%s", outcome.error().text);
        return 1;
    }
    std::string success(texts.success);
    cli::WriteAll(STDOUT_FILENO, success + "\r\n");
    logging::Infof(success);
    return 0;
}

}  // namespace orvella::cmd
