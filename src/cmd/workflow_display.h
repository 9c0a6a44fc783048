// What install and uninstall show besides their outcome: while the workflow runs, a live progress
// line on standard error (only on a terminal), and after the outcome line a one-line summary of
// what was reused, created, repaired and removed (on standard error on a terminal; always in the
// log). Standard output is left to the outcome.
//
// Thread-safety: the callback may be called from any thread; the rest from the main thread.
#pragma once

#include "cli/progress_line.h"
#include "installer/summary.h"
#include "installer/workflows.h"

namespace orvella::cmd {

// A progress callback that draws on `line`: "<activity>: <done>/<total>", or the activity alone
// when it has no count. `line` must outlive the workflow.
installer::ProgressCallback DrawProgressOn(cli::ProgressLine& line);

// Logs the summary at level "info" and, when standard error is a terminal, prints it there on a
// line of its own: after a failure, whose text ends without a line break, it starts a new line
// first when standard output is that terminal too.
void ReportSummary(const installer::WorkflowSummary& summary, bool failed);

}  // namespace orvella::cmd
