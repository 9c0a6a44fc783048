// Runs a ProgressLine by a script given as arguments, on a clock that moves only when told, so
// that a test on a pseudo-terminal knows exactly which redraws are due:
//   u=<text>           Update(text)
//   n=<activity>/<done>/<total>
//                      Update(ProgressText(activity, done, total))
//   +<ms>              the clock moves on
//   finish, clear      Finish(), Clear()
//   say=<text>         the text and a line feed on standard error, as a command's final line
//   columns=<n>        the terminal on standard error becomes n columns wide
//   threads=<n>x<m>    n threads make m updates each, "t<thread> <update>"; the clock moves one
//                      redraw interval at every reading, so each update is drawn
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/fd_output.h"
#include "cli/progress_line.h"
#include "installer/progress_text.h"

namespace {

using orvella::cli::ProgressLine;

std::atomic<long> millis{0};
std::atomic<bool> movesAtEveryReading{false};

ProgressLine::Clock::time_point fakeNow() {
    long interval = ProgressLine::kRedrawInterval.count();
    long now = movesAtEveryReading ? millis.fetch_add(interval) : millis.load();
    return ProgressLine::Clock::time_point(std::chrono::milliseconds(now));
}

void setColumns(int columns) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(STDERR_FILENO, TIOCSWINSZ, &size);
}

void updateFromThreads(ProgressLine& line, int threads, int updates) {
    movesAtEveryReading = true;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&line, t, updates] {
            for (int u = 0; u < updates; ++u) {
                line.Update("t" + std::to_string(t) + " " + std::to_string(u));
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    movesAtEveryReading = false;
}

void updateWithCounts(ProgressLine& line, std::string_view spec) {
    std::size_t second = spec.rfind('/');
    std::size_t first = spec.rfind('/', second - 1);
    line.Update(orvella::installer::ProgressText(spec.substr(0, first),
                                                 std::stoul(std::string(spec.substr(first + 1))),
                                                 std::stoul(std::string(spec.substr(second + 1)))));
}

void run(ProgressLine& line, std::string_view step) {
    if (step.starts_with("u=")) {
        line.Update(step.substr(2));
    } else if (step.starts_with("n=")) {
        updateWithCounts(line, step.substr(2));
    } else if (step.starts_with("+")) {
        millis += std::stol(std::string(step.substr(1)));
    } else if (step == "finish") {
        line.Finish();
    } else if (step == "clear") {
        line.Clear();
    } else if (step.starts_with("say=")) {
        orvella::cli::WriteAll(STDERR_FILENO, std::string(step.substr(4)) + "\n");
    } else if (step.starts_with("columns=")) {
        setColumns(std::stoi(std::string(step.substr(8))));
    } else if (step.starts_with("threads=")) {
        std::string counts(step.substr(8));
        std::size_t x = counts.find('x');
        updateFromThreads(line, std::stoi(counts.substr(0, x)), std::stoi(counts.substr(x + 1)));
    }
}

}  // namespace

int main(int argc, char** argv) {
    ProgressLine line(fakeNow);
    for (int i = 1; i < argc; ++i) run(line, argv[i]);
    return 0;
}
