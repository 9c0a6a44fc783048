/*
 * Checks how a FlagSet parses words, binds variables and lays out its help. The parse tests run
 * tables of command lines against a fresh Options each time and compare values, changed marks and
 * leftover words with what the row expects. The remaining tests use bare sets for defaults, for
 * options shared between sets and for the alignment of the usage text.
 */
#include <gtest/gtest.h>

#include <map>

#include "cli/flag.h"

namespace orvella::cli {
namespace {

// name -n (default "def"), other -o, bools verbose -v and all -a.
struct Options {
    std::string name, other;
    bool verbose = true, all = true;  // overwritten by the registered defaults
    FlagSet set;

    // Registration takes the bound variable, long name, one-letter form, default and help text, in
    // that order.
    Options() {
        set.StringVar(name, "name", 'n', "def", "a name");
        set.StringVar(other, "other", 'o', "", "another");
        set.BoolVar(verbose, "verbose", 'v', false, "talk");
        set.BoolVar(all, "all", 'a', false, "everything");
    }
    // All values as text under their long names, so that one map comparison also catches an option
    // that changed unexpectedly.
    std::map<std::string, std::string> values() const {
        return {{"name", name},
                {"other", other},
                {"verbose", verbose ? "true" : "false"},
                {"all", all ? "true" : "false"}};
    }
};

struct ParseCase {
    std::vector<std::string> args;
    // An option listed here must also report Changed, and one left out must not, even if the value
    // equals the default: --verbose=false counts as changed.
    std::map<std::string, std::string> changed;  // options expected to be set, with their values
    std::vector<std::string> positional;
};

// A long option splits at its first "=", so --name=a=b gives "a=b". After a one-letter option the
// "=" is dropped only if something follows it: -n=x gives "x", but -n= gives "=". Positional words
// do not end the options; "--" does, and is itself dropped, while a lone "-" is an ordinary word.
TEST(FlagSetParse, TakesValuesTheWayUsersTypeThem) {
    const ParseCase cases[] = {
        {{"--name", "x"}, {{"name", "x"}}, {}},
        {{"--name=x"}, {{"name", "x"}}, {}},
        {{"--name="}, {{"name", ""}}, {}},
        {{"--name=a=b"}, {{"name", "a=b"}}, {}},
        {{"--name=-dash"}, {{"name", "-dash"}}, {}},
        {{"-n", "x"}, {{"name", "x"}}, {}},
        {{"-nx"}, {{"name", "x"}}, {}},
        {{"-n=x"}, {{"name", "x"}}, {}},
        {{"-n="}, {{"name", "="}}, {}},
        // A value is taken blindly, even when it looks like an option or is "--".
        {{"--name", "--other"}, {{"name", "--other"}}, {}},
        {{"-n", "--"}, {{"name", "--"}}, {}},
        {{"-va"}, {{"verbose", "true"}, {"all", "true"}}, {}},
        {{"-vn", "x"}, {{"verbose", "true"}, {"name", "x"}}, {}},
        {{"-vnx"}, {{"verbose", "true"}, {"name", "x"}}, {}},
        {{"--verbose=false"}, {{"verbose", "false"}}, {}},
        {{"--verbose=T", "-a=0"}, {{"verbose", "true"}, {"all", "false"}}, {}},
        // A boolean never takes the next word: "false" stays a positional word.
        {{"--verbose", "false"}, {{"verbose", "true"}}, {"false"}},
        {{"a", "--name", "x", "b"}, {{"name", "x"}}, {"a", "b"}},
        {{"--", "--name", "x"}, {}, {"--name", "x"}},
        {{"-", ""}, {}, {"-", ""}},
        {{"--name", "x", "--name", "y"}, {{"name", "y"}}, {}},
    };
    for (const auto& c : cases) {
        Options o;
        ASSERT_TRUE(o.set.Parse(c.args)) << testing::PrintToString(c.args);
        // Starts from the registered defaults, so that a row needs to list only what differs.
        auto expected = Options().values();
        for (const auto& [name, value] : c.changed) expected[name] = value;
        EXPECT_EQ(o.values(), expected) << testing::PrintToString(c.args);
        for (const Flag* f : o.set.Sorted())
            EXPECT_EQ(f->Changed(), c.changed.contains(f->Name()))
                << f->Name() << " " << testing::PrintToString(c.args);
        EXPECT_EQ(o.set.Args(), c.positional) << testing::PrintToString(c.args);
    }
}

// For grouped letters the message quotes the part not yet read: in -vxa the v is already taken, so
// the text says "in -xa". Three dashes, or an empty name before "=", are syntax errors rather than
// unknown options.
TEST(FlagSetParse, ReportsErrorsWithTheTextsUsersKnow) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--bogus=1"}, "unknown flag: --bogus"},
        {{"-vx"}, "unknown shorthand flag: 'x' in -x"},
        {{"-vxa"}, "unknown shorthand flag: 'x' in -xa"},
        {{"-5"}, "unknown shorthand flag: '5' in -5"},
        {{"--name"}, "flag needs an argument: --name"},
        {{"-n"}, "flag needs an argument: 'n' in -n"},
        {{"-vn"}, "flag needs an argument: 'n' in -n"},
        {{"---x"}, "bad flag syntax: ---x"},
        {{"--=x"}, "bad flag syntax: --=x"},
        {{"--verbose=maybe"},
         R"(invalid argument "maybe" for "-v, --verbose" flag: strconv.ParseBool: parsing "maybe": invalid syntax)"},
        {{"-a=yes"},
         R"(invalid argument "yes" for "-a, --all" flag: strconv.ParseBool: parsing "yes": invalid syntax)"},
    };
    for (const auto& [args, message] : cases) {
        Options o;
        Status parsed = o.set.Parse(args);
        ASSERT_FALSE(parsed) << testing::PrintToString(args);
        EXPECT_EQ(parsed.error().text, message);
    }
}

// The old contents of a bound variable are lost at registration. Setting an empty value still
// counts as a change, and the default remains readable. A 0 in place of the letter means there is
// no short form.
TEST(FlagSet, BindingStoresTheDefaultAtRegistration) {
    std::string bound = "old";
    bool flag = true;
    FlagSet set;
    set.StringVar(bound, "url", 'u', "https://default", "URL");
    set.BoolVar(flag, "quiet", 0, false, "quiet");
    EXPECT_EQ(bound, "https://default");
    EXPECT_FALSE(flag);
    EXPECT_FALSE(set.Lookup("url")->Changed());
    ASSERT_TRUE(set.Set("url", ""));
    EXPECT_EQ(bound, "");
    EXPECT_TRUE(set.Lookup("url")->Changed());
    EXPECT_EQ(set.Lookup("url")->DefValue(), "https://default");
}

// AddFlagSet shares the options instead of copying them, so parsing through one set shows in the
// other.
TEST(FlagSet, SharedOptionsSeeOneValue) {
    FlagSet own, merged;
    own.String("name", 'n', "", "a name");
    merged.AddFlagSet(own);
    ASSERT_TRUE(merged.Parse({"-n", "x"}));
    EXPECT_EQ(own.Lookup("name")->ValueText(), "x");
    EXPECT_TRUE(own.Lookup("name")->Changed());
}

// The longest entry, "  -l, --lines string", takes 20 columns, so help texts start after 23, and
// further lines of a text are indented to match. Entries are sorted by name whatever the order of
// registration, and an option without a letter is indented so that the long names line up.
// Defaults of false or empty text are left out.
TEST(FlagUsages, AlignsHelpTextsThreeSpacesAfterTheLongestName) {
    FlagSet set;
    set.String("config", 0, R"(C:\t\c.json)", "path to `file`");
    set.Bool("verbose", 'v', false, "verbose output");
    set.Bool("on", 0, true, "");
    set.String("lines", 'l', "", "first line\nsecond line");
    set.Bool("hidden", 0, false, "not shown").SetHidden(true);
    EXPECT_EQ(set.FlagUsages(),
              "      --config file    path to file (default \"C:\\\\t\\\\c.json\")\n"
              "  -l, --lines string   first line\n"
              "                       second line\n"
              "      --on              (default true)\n"  // the default follows the empty text
              "  -v, --verbose        verbose output\n");
}

// The shorter name gets three blanks to match --bbbb and the usual three after it, six in all,
// though no text follows.
TEST(FlagUsages, EmptyHelpTextKeepsItsPadding) {
    FlagSet set;
    set.Bool("a", 0, false, "");
    set.Bool("bbbb", 0, false, "x");
    EXPECT_EQ(set.FlagUsages(), "      --a      \n      --bbbb   x\n");
}

}  // namespace
}  // namespace orvella::cli
