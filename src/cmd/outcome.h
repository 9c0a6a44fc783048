// How a command reports the outcome of its workflow: on standard output, in the log, and as the
// exit status it returns.
#pragma once

#include <string_view>

#include "core/error.h"

namespace orvella::cmd {

// The two texts of a command's outcome, e.g. "Error Installing Orvella Integration" and
// "Orvella SolarWinds integration installed".
struct OutcomeTexts {
    std::string_view failure;
    std::string_view success;
};

// On failure prints "<failure>:\r\n<error text>" (nothing after the error text), logs the same
// at level "error", prints `after` and then the hint lines of failure_hint.h on standard error
// (starting a new line first when standard output is the same terminal) and returns 1; on success
// prints "<success>\r\n", logs it at level "info", prints `after` on standard error and returns
// 0. `after` is whole lines for standard error, e.g. a workflow's summary.
int ReportOutcome(const Status& outcome, const OutcomeTexts& texts, std::string_view after = {});

}  // namespace orvella::cmd
