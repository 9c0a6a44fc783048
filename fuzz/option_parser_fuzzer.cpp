// Runs arbitrary argument lists (NUL-separated words) through a command tree shaped like the
// program's: parsing, command choice, suggestions, help and usage texts must never crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/command.h"

using namespace orvella::cli;

namespace {

struct Tree {
    Command root{"tool", "tool - does things", "The tool does things."};
    Command install{"install", "Install things"};
    Command uninstall{"uninstall", "Uninstall things"};
    bool verbose = false;
    bool version = false;
    std::string url, user, password, endpoint, proxy;

    Tree() {
        auto discard = [](std::string_view) {};
        root.SetOut(discard);
        root.SetErr(discard);
        root.Run = [](Command& cmd, const Args&) {
            cmd.Usage();
            return 0;
        };
        install.Run = [](Command&, const Args&) { return 0; };
        uninstall.Run = [](Command&, const Args&) { return 1; };
        install.Flags().StringVar(url, "sw_server_url", 'd', "", "Server URL");
        install.Flags().StringVar(user, "sw_username", 'u', "", "User");
        install.Flags().StringVar(password, "sw_password", 'p', "", "Password");
        install.Flags().StringVar(endpoint, "ov_api_url", 'b', "https://example.test/oim",
                                  "Endpoint");
        install.MarkFlagRequired("sw_server_url");
        uninstall.Flags().StringVar(proxy, "proxy", 'l', "", "Proxy \"quoted\" \\ text");
        root.AddCommand(install);
        root.PersistentFlags().BoolVar(verbose, "verbose", 0, false, "Verbose");
        root.PersistentFlags().BoolVar(version, "version", 0, false, "Prints Version");
        root.AddCommand(uninstall);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Args args;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (args.size() < 16) {
        auto end = input.find('\0');
        args.emplace_back(input.substr(0, end));
        if (end == std::string_view::npos) break;
        input.remove_prefix(end + 1);
    }
    Tree tree;
    (void)tree.root.Execute(args);
    return 0;
}
