// Running the program on a pseudo-terminal, as a person at a terminal would.
#include "reliability/reliability_support.h"
#include "support/pty_process.h"

namespace orvella::reliability {

// Builds the options first, since the process takes them when it is constructed, and reads output
// and errors only after Wait has returned.
ProgramRun RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& env,
                      std::chrono::milliseconds limit, const std::string& program) {
    testing::PtyOptions options;
    options.env = env;
    options.unsetEnv = VariablesRemovedFor(env);
    options.separateStderr = true;
    // Five seconds later than the Wait below: a 60 s limit gives a watchdog of 65 s.
    options.watchdog = limit + std::chrono::seconds(5);
    // Taken before construction, so `took` includes starting the program.
    auto start = std::chrono::steady_clock::now();
    testing::PtyProcess process(program, args, options);
    ProgramRun run;
    run.end = process.Wait(limit);
    run.took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    run.output = process.Output();
    run.errors = process.Stderr();
    return run;
}

}  // namespace orvella::reliability
