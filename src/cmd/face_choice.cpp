/*
 * Decides between window and command line from the arguments and the kind of start, without side
 * effects.
 */
#include "cmd/face_choice.h"

namespace orvella::cmd {
namespace {

bool isFinderArgument(const std::vector<std::string>& args) {
    // Counts only when alone: {"-psn_0_1"} matches, {"-psn_0_1", "install"} does not and goes to
    // the command line.
    return args.size() == 1 && args.front().starts_with("-psn_");
}

}  // namespace

bool OpensWindow(const std::vector<std::string>& args, bool stdoutIsTerminal) {
    return !stdoutIsTerminal && (args.empty() || isFinderArgument(args));
}

bool OpensWindowOnWindows(const std::vector<std::string>& args, ConsoleStart start,
                          bool visibleDesktop) {
    return args.empty() && start != ConsoleStart::Shared && visibleDesktop;
}

std::vector<std::string> WithoutFinderArgument(std::vector<std::string> args) {
    if (isFinderArgument(args)) args.clear();
    return args;
}

}  // namespace orvella::cmd
