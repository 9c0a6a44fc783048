/*
 * Runs small command trees through Execute and compares what ran, what was printed and what was
 * returned. Tree binds its options to plain fields and lets its hooks and handlers append to one
 * event string, so a single comparison shows both which of them ran and in what order. Output and
 * errors are captured through the root's sinks, which also receive what the subcommands print. The
 * expected texts are written out in full, so a change of spacing or wording in the help fails
 * here.
 */
#include "cli/command.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace orvella::cli {
namespace {

// The first 18 characters are the short description, its line feed and the blank line; the error
// case below cuts them off with substr(18) to get the usage alone. The option's value name, file,
// is the backquoted word of its help text, and the default is printed quoted with its backslashes
// doubled.
const std::string kRootHelp =
    "Tool does things\n"
    "\n"
    "Usage:\n"
    "  tool [command]\n"
    "\n"
    "Available Commands:\n"
    "  help        Help about any command\n"
    "  install     Install things\n"
    "  uninstall   Remove things\n"
    "\n"
    "Flags:\n"
    "      --config file   path to file (default \"C:\\\\t\\\\c.json\")\n"
    "  -h, --help          help for tool\n"
    "  -v, --verbose       verbose output\n"
    "\n"
    "Use \"tool [command] --help\" for more information about a command.\n";

// The root's persistent options appear under their own heading, apart from those of the command.
// An empty default, as for --api-key, is not mentioned. Help puts the short description and a
// blank line before this text; an error puts its message before it and one more line feed after.
const std::string kInstallUsage =
    "Usage:\n"
    "  tool install <name> [flags]\n"
    "\n"
    "Flags:\n"
    "      --api-key string   API key\n"
    "  -h, --help             help for install\n"
    "\n"
    "Global Flags:\n"
    "      --config file   path to file (default \"C:\\\\t\\\\c.json\")\n"
    "  -v, --verbose       verbose output\n";

// The root's usage as the help command prints it for an unknown topic: the root has not been run,
// so it has no help option of its own.
const std::string kRootUsageWithoutHelpOption =
    "Usage:\n"
    "  tool [command]\n"
    "\n"
    "Available Commands:\n"
    "  help        Help about any command\n"
    "  install     Install things\n"
    "  uninstall   Remove things\n"
    "\n"
    "Flags:\n"
    "      --config file   path to file (default \"C:\\\\t\\\\c.json\")\n"
    "  -v, --verbose       verbose output\n"
    "\n"
    "Use \"tool [command] --help\" for more information about a command.\n";

// A small tree: root "tool" (no handler, persistent -v/--verbose and --config, a pre-run hook),
// "uninstall" (added first, with a hook of its own) and "install <name>" with a required
// --api-key. Handlers and hooks record what ran.
struct Tree {
    // The options are bound to these fields by reference, so a handler sees parsed values without
    // asking the flag set.
    bool verbose = false;
    std::string config, apiKey;
    std::string events, out, err;
    Command root{"tool", "Tool does things"};
    Command uninstall{"uninstall", "Remove things"};
    // The first word is the name to type; the rest appears in the usage line.
    Command install{"install <name>", "Install things"};

    // The hooks, handlers and sinks capture this, so a tree must not be copied or moved once
    // built.
    Tree() {
        root.PersistentFlags().BoolVar(verbose, "verbose", 'v', false, "verbose output");
        root.PersistentFlags().StringVar(config, "config", 0, R"(C:\t\c.json)", "path to `file`");
        root.PersistentPreRun = [this](Command&, const Args&) -> Status {
            events += "root-hook;";
            return {};
        };
        // Takes the place of the root's hook for this command instead of adding to it.
        uninstall.PersistentPreRun = [this](Command&, const Args&) -> Status {
            events += "uninstall-hook;";
            return {};
        };
        uninstall.Run = [this](Command&, const Args&) {
            events += "uninstall;";
            return 0;
        };
        install.Flags().StringVar(apiKey, "api-key", 0, "", "API key");
        install.MarkFlagRequired("api-key");
        install.Run = [this](Command&, const Args& args) {
            events += fmt::format("install [{}] api-key={} verbose={} config={};",
                                  fmt::join(args, " "), apiKey, verbose, config);
            return 0;
        };
        // The root refers to these objects and does not copy them: a test may replace install.Run
        // afterwards and the root runs the new handler. The order matters for suggestions, while
        // the help sorts by name.
        root.AddCommand(uninstall);
        root.AddCommand(install);
        root.SetOut([this](std::string_view text) { out += text; });
        root.SetErr([this](std::string_view text) { err += text; });
    }
};

struct RunCase {
    std::vector<std::string> args;
    // Whether Execute returned a value at all, which is separate from the exit status in that
    // value.
    bool ok;
    std::string events, out, err;
};

// The --help option ends the run before any hook, whereas the help command is run like other
// commands and so triggers the root's hook. An unknown help topic is reported on the error sink,
// yet the run counts as successful. A boolean such as --verbose takes no value, so the word after
// it is still found as the command; after "--" no word is taken as one.
TEST(CommandExecute, ChoosesRunsAndReportsLikeTheFamiliarTools) {
    const std::string defaults = R"(verbose=false config=C:\t\c.json)";
    const RunCase cases[] = {
        {{"--help"}, true, "", kRootHelp, ""},
        {{"-h"}, true, "", kRootHelp, ""},
        // The hook runs before the required-option check.
        {{"install", "x"},
         false,
         "root-hook;",
         "",
         "Error: required flag(s) \"api-key\" not set\n" + kInstallUsage + "\n"},
        {{"install", "x", "--api-key", "k"},
         true,
         "root-hook;install [x] api-key=k " + defaults + ";",
         "",
         ""},
        {{"--verbose", "install", "--api-key=k"},
         true,
         R"(root-hook;install [] api-key=k verbose=true config=C:\t\c.json;)",
         "",
         ""},
        // Unknown at the root, --api-key takes "k" as its value there, so "install" is the word.
        {{"--api-key", "k", "install"},
         true,
         "root-hook;install [] api-key=k " + defaults + ";",
         "",
         ""},
        // --config takes "install" as its value: the root runs, and shows its help.
        {{"--config", "install"}, true, "", kRootHelp, ""},
        {{"--bogus", "install"},
         false,
         "",
         "",
         "Error: unknown flag: --bogus\n" + kRootHelp.substr(18) + "\n"},
        {{"--", "install"}, true, "", kRootHelp, ""},
        {{"install", "--help"}, true, "", "Install things\n\n" + kInstallUsage, ""},
        {{"help", "install"}, true, "root-hook;", "Install things\n\n" + kInstallUsage, ""},
        {{"help", "bogus"},
         true,
         "root-hook;",
         "",
         "Unknown help topic [`bogus`]\n" + kRootUsageWithoutHelpOption},
        // Only the nearest hook runs.
        {{"uninstall"}, true, "uninstall-hook;uninstall;", "", ""},
    };
    for (const auto& c : cases) {
        // A fresh tree for each case, because parsed values and recorded events stay in the tree
        // after a run.
        Tree tree;
        Result<int> run = tree.root.Execute(c.args);
        std::string label = testing::PrintToString(c.args);
        EXPECT_EQ(run.has_value(), c.ok) << label;
        EXPECT_EQ(tree.events, c.events) << label;
        EXPECT_EQ(tree.out, c.out) << label;
        EXPECT_EQ(tree.err, c.err) << label;
    }
}

// Closeness decides what is offered but not the order. For "unstall", install is one letter away
// and uninstall two, yet uninstall comes first because it was added first. For "instal", uninstall
// is three letters away and is left out.
TEST(CommandExecute, SuggestsCloseCommandsInTheOrderTheyWereAdded) {
    const std::pair<std::string, std::string> cases[] = {
        {"instal", "\n\nDid you mean this?\n\tinstall\n"},
        {"unstall", "\n\nDid you mean this?\n\tuninstall\n\tinstall\n"},
        {"UNINST", "\n\nDid you mean this?\n\tuninstall\n"},  // prefix, ignoring case
        {"hel", ""},                                          // the help command is never offered
        {"zzz", ""},
    };
    for (const auto& [word, suggestions] : cases) {
        Tree tree;
        Result<int> run = tree.root.Execute({word});
        ASSERT_FALSE(run) << word;
        std::string message = "unknown command \"" + word + "\" for \"tool\"" + suggestions;
        EXPECT_EQ(run.error().text, message);
        // An unknown command is followed by a one-line hint in place of the usage text.
        // Suggestions already end in a line feed, so a blank line then precedes the hint.
        EXPECT_EQ(tree.err, "Error: " + message + "\nRun 'tool --help' for usage.\n");
        EXPECT_EQ(tree.events, "") << "no hook runs for an unknown command";
    }
}

TEST(CommandExecute, AValueSetByTheHookSatisfiesTheRequiredCheck) {
    Tree tree;
    // The hook belongs to the root but is handed the command chosen to run, so cmd.Flags() finds
    // install's own option. Setting it there marks it as changed, just as the command line would.
    tree.root.PersistentPreRun = [](Command& cmd, const Args&) -> Status {
        EXPECT_TRUE(cmd.Flags().Set("api-key", "from-hook"));
        return {};
    };
    ASSERT_TRUE(tree.root.Execute({"install"}));
    EXPECT_EQ(tree.events, R"(install [] api-key=from-hook verbose=false config=C:\t\c.json;)");
}

// A failing hook ends the run before the required check and the handler; its error is printed
// with the usage text unless the hook silenced it.
TEST(CommandExecute, AFailingHookEndsTheRun) {
    for (bool silenced : {false, true}) {
        Tree tree;
        // The run also lacks --api-key, so the error "no answer" shows that the hook comes before
        // the required check. SilenceUsage is set on the chosen command during the run and must be
        // honoured afterwards.
        tree.root.PersistentPreRun = [&](Command& cmd, const Args&) -> Status {
            tree.events += "failing-hook;";
            cmd.SilenceUsage = silenced;
            return Fail("no answer");
        };
        Result<int> run = tree.root.Execute({"install", "x"});
        ASSERT_FALSE(run);
        EXPECT_EQ(run.error().text, "no answer");
        EXPECT_EQ(tree.events, "failing-hook;") << "not the handler";
        EXPECT_EQ(tree.err, "Error: no answer\n" + (silenced ? "" : kInstallUsage + "\n"));
    }
}

// An unknown word is an error at the root only; below install it becomes an argument. Options may
// stand between the words: "bogus" and "more" are joined around --api-key and its value.
TEST(CommandExecute, NestedUnknownWordsArePositional) {
    Tree tree;
    ASSERT_TRUE(tree.root.Execute({"install", "bogus", "--api-key", "k", "more"}));
    EXPECT_EQ(tree.events,
              R"(root-hook;install [bogus more] api-key=k verbose=false config=C:\t\c.json;)");
}

// A nonzero status is still a value and not an error. The second run keeps the handler that
// returns 3, so a 0 can only come from the help.
TEST(CommandExecute, TheHandlersExitStatusIsWhatTheRunReturns) {
    Tree tree;
    tree.install.Run = [](Command&, const Args&) { return 3; };
    Result<int> failed = tree.root.Execute({"install", "--api-key", "k"});
    ASSERT_TRUE(failed);
    EXPECT_EQ(*failed, 3);
    Result<int> help = tree.root.Execute({"install", "--help"});
    ASSERT_TRUE(help);
    EXPECT_EQ(*help, 0) << "help runs no handler";
}

// The longest name has 18 characters, so each description starts after 18 columns and one blank.
// The blank remains even where the description is empty. With an empty short description the help
// starts directly at the usage.
TEST(CommandUsage, PadsCommandNamesToTheLongestSibling) {
    Command root("tool", "");
    Command shortOne("go", "Go somewhere");
    Command longOne("a-rather-long-name", "");
    // Without a handler these commands would be listed as help topics, as the next test shows.
    shortOne.Run = longOne.Run = [](Command&, const Args&) { return 0; };
    root.AddCommand(shortOne);
    root.AddCommand(longOne);
    std::string help;
    root.SetOut([&](std::string_view text) { help += text; });
    ASSERT_TRUE(root.Execute({"-h"}));
    EXPECT_EQ(help,
              "Usage:\n"
              "  tool [command]\n"
              "\n"
              "Available Commands:\n"
              "  a-rather-long-name \n"
              "  go                 Go somewhere\n"
              "  help               Help about any command\n"
              "\n"
              "Flags:\n"
              "  -h, --help   help for tool\n"
              "\n"
              "Use \"tool [command] --help\" for more information about a command.\n");
}

// A command with neither handler nor children moves to a section of its own, under its full path.
// Blanks and line feeds at the end of the long text are trimmed before the one blank line is
// added; those at its start stay.
TEST(CommandUsage, TextOnlyChildrenAreHelpTopicsAndLongTextKeepsLeadingBlanks) {
    Command root("tool", "", "  Long text with blanks  \n\n");
    Command go("go", "Go somewhere");
    Command topic("topic", "About topics");
    go.Run = [](Command&, const Args&) { return 0; };
    root.AddCommand(topic);
    root.AddCommand(go);
    std::string help;
    root.SetOut([&](std::string_view text) { help += text; });
    ASSERT_TRUE(root.Execute({"-h"}));
    EXPECT_EQ(help,
              "  Long text with blanks\n"
              "\n"
              "Usage:\n"
              "  tool [command]\n"
              "\n"
              "Available Commands:\n"
              "  go          Go somewhere\n"
              "  help        Help about any command\n"
              "\n"
              "Flags:\n"
              "  -h, --help   help for tool\n"
              "\n"
              "Additional help topics:\n"
              "  tool topic  About topics\n"
              "\n"
              "Use \"tool [command] --help\" for more information about a command.\n");
}

}  // namespace
}  // namespace orvella::cli
