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

// On failure prints "<failure>:\r\n<error text>" (nothing after the error text); when standard
// output reaches the same terminal, file or pipe as standard error, ends that line on standard
// error before anything else is written (the log's line included, when the log goes there); logs
// the failure at level "error", prints `after` and then the hint lines of settings/failure_hint.h
// on standard error and returns 1. On success prints "<success>\r\n", logs it at level "info",
// prints `after` on standard error and returns 0. `after` is whole lines for standard error, e.g.
// a workflow's summary.
int ReportOutcome(const Status& outcome, const OutcomeTexts& texts, std::string_view after = {});

}  // namespace orvella::cmd
