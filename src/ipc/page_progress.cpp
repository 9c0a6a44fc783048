/*
 * Turns each progress step into a setProgress script and queues it for the UI thread, so the
 * workflow's threads never touch the page themselves.
 */
#include "ipc/page_progress.h"

#include <fmt/format.h>

#include "installer/progress_text.h"
#include "window/script_literal.h"
#include "window/shell.h"

namespace orvella::ipc {

installer::ProgressPacer::Show ShowProgressIn(window::Shell& view) {
    return [&view](const installer::ProgressStep& step) {
        // The queued task owns the finished script, so nothing of the step is read after this call
        // returns.
        view.Dispatch([&view, script = ProgressScript(
                                  installer::ProgressText(step.activity, step.done, step.total),
                                  step.done, step.total)] { view.Evaluate(script); });
    };
}

// The counts are decimal digits, safe in a script as they stand.
std::string ProgressScript(std::string_view text, std::size_t done, std::size_t total) {
    const std::string literal = window::ScriptStringLiteral(text);
    // Without a total, `done` is dropped too, whatever its value.
    if (total == 0) return fmt::format("setProgress({})", literal);
    return fmt::format("setProgress({}, {}, {})", literal, done, total);
}

}  // namespace orvella::ipc
