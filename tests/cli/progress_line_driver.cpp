// Runs a ProgressLine by a script given as arguments, on a pseudo-terminal in a test. The reports
// with a count go through the command line's own pacing of the line (cmd/workflow_display.h), on
// a clock that moves only when told, so that the test knows exactly which redraws are due:
//   u=<text>           Draw(text) on the line itself
//   n=<activity>/<done>/<total>
//                      a workflow's report, through the pacer as install and uninstall feed it
//   +<ms>              the pacer's clock moves on
//   finish             the pacer's Finish, as a command calls it once its workflow has ended
//   clear              the line's Clear
//   say=<text>         the text and a line feed on standard error, as a command's final line
//   columns=<n>        the terminal on standard error becomes n columns wide
//   threads=<n>x<m>    n threads make m reports each through the pacer, "t<thread> <report>"
//                      without a count; the clock moves one interval at every reading, so each
//                      report is drawn
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/progress_line.h"
#include "cmd/interruption.h"
#include "cmd/workflow_display.h"
#include "platform/fd_output.h"

namespace {

using orvella::cli::ProgressLine;
using orvella::installer::ProgressPacer;

std::atomic<long> millis{0};
std::atomic<bool> movesAtEveryReading{false};

ProgressPacer::Clock::time_point fakeNow() {
    long interval = ProgressPacer::kInterval.count();
    long now = movesAtEveryReading ? millis.fetch_add(interval) : millis.load();
    return ProgressPacer::Clock::time_point(std::chrono::milliseconds(now));
}

void setColumns(int columns) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(STDERR_FILENO, TIOCSWINSZ, &size);
}

void reportFromThreads(ProgressPacer& pacer, int threads, int reports) {
    movesAtEveryReading = true;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&pacer, t, reports] {
            for (int r = 0; r < reports; ++r) {
                pacer.Report("t" + std::to_string(t) + " " + std::to_string(r), 0, 0);
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    movesAtEveryReading = false;
}

void reportWithCounts(ProgressPacer& pacer, std::string_view spec) {
    std::size_t second = spec.rfind('/');
    std::size_t first = spec.rfind('/', second - 1);
    pacer.Report(spec.substr(0, first), std::stoul(std::string(spec.substr(first + 1))),
                 std::stoul(std::string(spec.substr(second + 1))));
}

void run(ProgressLine& line, ProgressPacer& pacer, std::string_view step) {
    if (step.starts_with("u=")) {
        line.Draw(step.substr(2));
    } else if (step.starts_with("n=")) {
        reportWithCounts(pacer, step.substr(2));
    } else if (step.starts_with("+")) {
        millis += std::stol(std::string(step.substr(1)));
    } else if (step == "finish") {
        pacer.Finish();
    } else if (step == "clear") {
        line.Clear();
    } else if (step.starts_with("say=")) {
        orvella::platform::WriteAll(STDERR_FILENO, std::string(step.substr(4)) + "\n");
    } else if (step.starts_with("columns=")) {
        setColumns(std::stoi(std::string(step.substr(8))));
    } else if (step.starts_with("threads=")) {
        std::string counts(step.substr(8));
        std::size_t x = counts.find('x');
        reportFromThreads(pacer, std::stoi(counts.substr(0, x)), std::stoi(counts.substr(x + 1)));
    }
}

}  // namespace

int main(int argc, char** argv) {
    orvella::cmd::InterruptionLog interruptions("install");
    ProgressLine line;
    ProgressPacer pacer = orvella::cmd::PaceProgressOn(line, interruptions, fakeNow);
    for (int i = 1; i < argc; ++i) run(line, pacer, argv[i]);
    return 0;
}
