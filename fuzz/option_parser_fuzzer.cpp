// Runs arbitrary argument lists (NUL-separated words) through the program's own command tree:
// parsing, command choice, suggestions, help and usage texts must never crash. The pre-run hook
// and the handlers are replaced, so nothing is asked, logged or sent.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/command.h"
#include "cmd/command_line.h"
#include "cmd/command_table.h"

using namespace orvella;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    cli::Args args;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (args.size() < 16) {
        auto end = input.find('\0');
        args.emplace_back(input.substr(0, end));
        if (end == std::string_view::npos) break;
        input.remove_prefix(end + 1);
    }
    cmd::CommandLine commandLine("fuzz");
    cli::Command& root = commandLine.Root();
    auto discard = [](std::string_view) {};
    root.SetOut(discard);
    root.SetErr(discard);
    root.PersistentPreRun = [](cli::Command&, const cli::Args&) { return Status{}; };
    for (const cmd::CommandEntry& entry : cmd::Commands()) {
        commandLine.Find(entry.name)->Run = [](cli::Command&, const cli::Args&) { return 0; };
    }
    (void)root.Execute(args);
    return 0;
}
