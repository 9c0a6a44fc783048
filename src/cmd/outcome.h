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

// Writes a command's result on standard output. A write that fails (a full device) is a failure of
// the command: logged, said on standard error, and false. A reader that has gone (`| head -c1`)
// is none: the result is in the log.
bool WriteResult(std::string_view text);

// On failure prints "<failure>:\r\n<error text>" (nothing after the error text, whose control
// characters are written out as EscapeControls does, since it may quote the server); when standard
// output reaches the same terminal, file or pipe as standard error, ends that line on standard
// error before anything else is written (the log's line included, when the log goes there); logs
// the failure at level "error", prints `after` and then the hint lines of settings/failure_hint.h
// on standard error and returns 1. On success prints "<success>\r\n", logs it at level "info",
// prints `after` on standard error and returns 0, or 1 when the outcome could not be written
// (WriteResult). `after` is whole lines for standard error, e.g.
// a workflow's summary.
int ReportOutcome(const Status& outcome, const OutcomeTexts& texts, std::string_view after = {});

}  // namespace orvella::cmd
