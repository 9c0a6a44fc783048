// What install and uninstall show besides their outcome: while the workflow runs, a live progress
// line on standard error (only on a terminal), and after the outcome line a one-line summary of
// what was reused, created, repaired and removed (on standard error on a terminal; always in the
// log). Standard output is left to the outcome.
//
// Thread-safety: the callback may be called from any thread; the rest from the main thread.
#pragma once

#include "cli/progress_line.h"
#include "cmd/interruption.h"
#include "cmd/outcome.h"
#include "installer/summary.h"
#include "installer/workflows.h"

namespace orvella::cmd {

// A progress callback that draws on `line` ("<activity>: <done>/<total>", or the activity alone
// when it has no count) and notes the same text in `interruptions`. Both must outlive the
// workflow.
installer::ProgressCallback DrawProgressOn(cli::ProgressLine& line, InterruptionLog& interruptions);

// Reports the outcome as ReportOutcome does, with the summary as a line on standard error after it
// when that is a terminal, then logs the summary at level "info". Returns the exit status.
int ReportWorkflowOutcome(const Status& outcome, const OutcomeTexts& texts,
                          const installer::WorkflowSummary& summary);

}  // namespace orvella::cmd
