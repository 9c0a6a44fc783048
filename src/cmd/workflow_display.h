// What install and uninstall show besides their outcome: while the workflow runs, a live progress
// line on standard error (only on a terminal), and after the outcome line a one-line summary of
// what was reused, created, repaired and removed (on standard error on a terminal; always in the
// log). Standard output is left to the outcome.
//
// Thread-safety: the pacer may be fed from any thread; the rest is for the main thread.
#pragma once

#include "cli/progress_line.h"
#include "cmd/interruption.h"
#include "cmd/outcome.h"
#include "installer/progress_pacer.h"
#include "installer/summary.h"
#include "installer/workflows.h"

namespace orvella::cmd {

// The pacer of a workflow's progress on the command line: it draws the steps it shows on `line`
// ("<activity>: <done>/<total>", or the activity alone when it has no count) and notes every
// report it takes in `interruptions`, so that an interrupted run logs its latest progress. Both
// must outlive the pacer; `now` reads the clock that paces the line (tests pass their own).
installer::ProgressPacer PaceProgressOn(
    cli::ProgressLine& line, InterruptionLog& interruptions,
    installer::ProgressPacer::Now now = installer::ProgressPacer::Clock::now);

// Reports the outcome as ReportOutcome does, with the summary as a line on standard error after it
// when that is a terminal, then logs the summary at level "info". A failed install that had
// deleted the actions it replaced says so first on standard error, terminal or not
// (installer::kPreviousActionsLost). Returns the exit status.
int ReportWorkflowOutcome(const Status& outcome, const OutcomeTexts& texts,
                          const installer::WorkflowSummary& summary);

}  // namespace orvella::cmd
