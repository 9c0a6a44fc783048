// How far a running workflow got, shown in the installer page's progress area: each step the
// progress pacer (installer/progress_pacer.h) hands over becomes a call of the page's setProgress,
// with the text of installer/progress_text.h for the status line ("Assigning actions: 1234/20000",
// or the activity alone when it has no count: "Checking actions") and, when there is a count, the
// count itself for the bar beside it.
//
// Thread-safety: the drawer may be called from any thread; the pacer calls it one step at a time,
// in order. The scripts reach the page through Shell::Dispatch, the shell's one entry from other
// threads, in the order of the steps they show, and are evaluated on the UI thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "installer/progress_pacer.h"

namespace orvella::window {
class Shell;
}

namespace orvella::ipc {

// Shows each step in `view`'s page, which must outlive every task queued there.
installer::ProgressPacer::Show ShowProgressIn(window::Shell& view);

// The script that shows `text` in the page's status line and, when `total` is not 0, `done` of
// `total` in its bar: "setProgress('<text>', <done>, <total>)", or "setProgress('<text>')" without
// a count; the text as an escaped script string literal.
std::string ProgressScript(std::string_view text, std::size_t done = 0, std::size_t total = 0);

}  // namespace orvella::ipc
