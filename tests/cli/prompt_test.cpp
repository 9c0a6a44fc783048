#include "cli/prompt.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>

namespace orvella::cli {
namespace {

// A pipe whose read end stands in for a non-terminal standard input or collects output.
struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe(fds), 0); }
    ~Pipe() {
        closeWrite();
        if (fds[0] >= 0) ::close(fds[0]);
    }
    int readEnd() const { return fds[0]; }
    int writeEnd() const { return fds[1]; }
    void write(std::string_view text) {
        EXPECT_EQ(::write(fds[1], text.data(), text.size()), ssize_t(text.size()));
    }
    void closeWrite() {
        if (fds[1] >= 0) ::close(fds[1]);
        fds[1] = -1;
    }
    std::string readAll() {
        closeWrite();
        std::string text;
        char buffer[1024];
        for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, size_t(got));
        return text;
    }
};

TEST(ReadWord, TakesTheFirstWordOfTheLine) {
    const std::pair<std::string, std::string> cases[] = {
        {"admin\n", "admin"},
        {"  \tadmin  \n", "admin"},
        {"two words\n", "two"},
        {"admin\r\n", "admin"},
        {"\n", ""},
        {"   \n", ""},
        {"", ""},
        {"no-line-end", "no-line-end"},
    };
    for (const auto& [typed, word] : cases) {
        Pipe in;
        in.write(typed);
        in.closeWrite();
        EXPECT_EQ(ReadWord(in.readEnd()), word) << typed;
    }
}

TEST(ReadWord, DropsTheRestOfTheLineButNotTheNextLine) {
    Pipe in;
    in.write("first second\nnext\n");
    in.closeWrite();
    EXPECT_EQ(ReadWord(in.readEnd()), "first");
    EXPECT_EQ(ReadWord(in.readEnd()), "next");
}

struct MaskedCase {
    std::string typed;
    std::string answer;
    std::string echo;
};

// Standard input not a terminal: no mode switch and no closing line feed.
TEST(ReadMasked, EchoesStarsAndErasesOnBackspace) {
    const MaskedCase cases[] = {
        {"secret\n", "secret", "******"},
        {"ab\x7f"
         "c\r",
         "ac", "**\b \b*"},
        {"ab\b\bc\n", "c", "**\b \b\b \b*"},
        {"\x7f\bx\n", "x", "*"},  // backspace with nothing collected writes nothing
        {std::string("a\0b\n", 4), "ab", "**"},
        {"pass word\n", "pass word", "*********"},
        {"unterminated", "unterminated", "************"},
        {"\n", "", ""},
    };
    for (const auto& c : cases) {
        Pipe in, out;
        in.write(c.typed);
        in.closeWrite();
        EXPECT_EQ(ReadMasked(in.readEnd(), out.writeEnd()), c.answer) << c.typed;
        EXPECT_EQ(out.readAll(), c.echo) << c.typed;
    }
}

TEST(ReadMasked, StopsAfter513Bytes) {
    Pipe in, out;
    in.write(std::string(600, 'a') + "\n");
    in.closeWrite();
    EXPECT_EQ(ReadMasked(in.readEnd(), out.writeEnd()), std::string(513, 'a'));
    EXPECT_EQ(out.readAll(), std::string(513, '*'));
    std::string left(100, '\0');
    EXPECT_EQ(::read(in.readEnd(), left.data(), left.size()), 88) << "the rest stays unread";
}

TEST(ReadMasked, EditingKeysCountTowardsTheLimit) {
    Pipe in, out;
    in.write(std::string(256, 'a') + std::string(256, '\x7f') + "bc\n");
    in.closeWrite();
    EXPECT_EQ(ReadMasked(in.readEnd(), out.writeEnd()), "b");
}

// Swaps standard input and output for pipes while a test runs.
class StdioSwap {
  public:
    StdioSwap() {
        std::fflush(stdout);
        savedIn_ = ::dup(STDIN_FILENO);
        savedOut_ = ::dup(STDOUT_FILENO);
        ::dup2(in.readEnd(), STDIN_FILENO);
        ::dup2(out.writeEnd(), STDOUT_FILENO);
    }
    ~StdioSwap() { restore(); }
    // Restores the real descriptors and returns what was written to standard output.
    std::string restore() {
        if (savedIn_ < 0) return {};
        std::fflush(stdout);
        ::dup2(savedIn_, STDIN_FILENO);
        ::dup2(savedOut_, STDOUT_FILENO);
        ::close(savedIn_);
        ::close(savedOut_);
        savedIn_ = savedOut_ = -1;
        return out.readAll();
    }
    Pipe in, out;

  private:
    int savedIn_ = -1, savedOut_ = -1;
};

std::string prompt(const std::string& name, const std::string& help) {
    return "\nPlease enter '" + name + "' (" + help + "):\n";
}

TEST(EnsureArgs, AsksForEmptyOptionsInNameOrder) {
    FlagSet flags;
    std::string token, url, password, proxy, given = "set", user;
    flags.StringVar(url, "b_url", 'b', "https://default.example/oim", "Endpoint");
    flags.StringVar(token, "a_token", 't', "", "Token");
    flags.StringVar(password, "c_password", 'p', "", "Password");
    flags.StringVar(proxy, "proxy", 'l', "", "Proxy");
    flags.StringVar(given, "given", 'g', "", "Given");
    flags.StringVar(user, "d_user", 'u', "", "User");
    flags.Bool("help", 'h', false, "help");
    flags.Bool("debug", 0, false, "Debug");
    std::string verbose;
    flags.StringVar(verbose, "verbose", 0, "", "never asked although empty");
    SetFlagAsNotMandatory(flags, "proxy");
    ASSERT_TRUE(flags.Parse({"--b_url=", "--given", "x"}));

    StdioSwap stdio;
    stdio.in.write("tok\n\nsec ret\n  two words \n");
    stdio.in.closeWrite();
    EnsureArgs(flags);
    std::string shown = stdio.restore();

    EXPECT_EQ(token, "tok");
    EXPECT_EQ(url, "https://default.example/oim") << "an empty answer gives the default";
    EXPECT_EQ(password, "sec ret") << "masked reading takes the whole line";
    EXPECT_EQ(user, "two");
    EXPECT_EQ(proxy, "");
    EXPECT_EQ(given, "x");
    for (const char* asked : {"a_token", "b_url", "c_password", "d_user"})
        EXPECT_TRUE(flags.Lookup(asked)->Changed()) << asked;
    EXPECT_FALSE(flags.Lookup("proxy")->Changed());

    auto at = [&](const std::string& text) { return shown.find(text); };
    std::size_t tokenPrompt = at(prompt("a_token", "Token"));
    std::size_t urlPrompt = at(prompt("b_url", "Endpoint"));
    std::size_t passwordPrompt = at(prompt("c_password", "Password"));
    std::size_t userPrompt = at(prompt("d_user", "User"));
    ASSERT_NE(userPrompt, std::string::npos) << shown;
    EXPECT_LT(tokenPrompt, urlPrompt);
    EXPECT_LT(urlPrompt, passwordPrompt);
    EXPECT_LT(passwordPrompt, userPrompt);
    EXPECT_EQ(shown.substr(passwordPrompt + prompt("c_password", "Password").size(), 7), "*******");
    for (const char* never : {"'proxy'", "'given'", "'verbose'", "'help'", "'debug'"})
        EXPECT_EQ(at("Please enter " + std::string(never)), std::string::npos) << never;
}

TEST(EnsureArgs, EmptyAnswerWithoutDefaultStillCountsAsGiven) {
    FlagSet flags;
    std::string user = "unchanged";
    flags.StringVar(user, "user", 'u', "", "User");
    StdioSwap stdio;
    stdio.in.closeWrite();
    EnsureArgs(flags);
    stdio.restore();
    EXPECT_EQ(user, "");
    EXPECT_TRUE(flags.Lookup("user")->Changed());
}

}  // namespace
}  // namespace orvella::cli
