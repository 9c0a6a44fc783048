#include "cli/prompt.h"

#include <fcntl.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/answer_reader.h"

namespace orvella::cli {
namespace {

using Answer = std::optional<std::string>;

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

// A reader over everything in `typed`, followed by end of input; a file in memory, so that input
// of any size is there before the reading starts.
struct TypedInput {
    explicit TypedInput(std::string_view typed) : fd(::memfd_create("typed", MFD_CLOEXEC)) {
        EXPECT_EQ(::write(fd, typed.data(), typed.size()), ssize_t(typed.size()));
        ::lseek(fd, 0, SEEK_SET);
    }
    ~TypedInput() { ::close(fd); }
    int fd;
    AnswerReader reader{fd};
};

// Polls `condition` until it holds; false after 15 s.
bool eventually(const std::function<bool()>& condition) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(ReadWord, TakesTheFirstWordOfTheLine) {
    const std::pair<std::string, Answer> cases[] = {
        {"admin\n", "admin"},
        {"  \tadmin  \n", "admin"},
        {"two words\n", "two"},
        {"admin\r\n", "admin"},
        {"admin\r", "admin"},
        {"\n", ""},
        {"\r\n", ""},
        {"   \n", ""},
        {"no-line-end", "no-line-end"},
        {"", std::nullopt},
        {"  \t", std::nullopt},
    };
    for (const auto& [typed, word] : cases) {
        TypedInput input(typed);
        EXPECT_EQ(input.reader.ReadWord(), word) << typed;
    }
}

// Lines ended by LF, CR LF or CR alone each give one answer, to plain and masked readings alike;
// the LF of a CR LF pair never answers the next question.
TEST(AnswerReader, EveryKindOfLineEndEndsOneAnswer) {
    enum Kind { Word, Masked };
    const struct {
        std::string typed;
        std::vector<std::pair<Kind, Answer>> answers;
    } cases[] = {
        {"a\nb\n", {{Word, "a"}, {Word, "b"}, {Word, std::nullopt}}},
        {"a\r\nb\r\n", {{Word, "a"}, {Word, "b"}, {Word, std::nullopt}}},
        {"a\rb\r", {{Word, "a"}, {Word, "b"}, {Word, std::nullopt}}},
        {"pw\r\nuser\n", {{Masked, "pw"}, {Word, "user"}}},
        {"pw\ruser\n", {{Masked, "pw"}, {Word, "user"}}},
        {"user rest\r\npw\r\n", {{Word, "user"}, {Masked, "pw"}, {Masked, std::nullopt}}},
        {"pw\r\n\r\nx\n", {{Masked, "pw"}, {Word, ""}, {Word, "x"}}},
        {"\r\r\n\n", {{Masked, ""}, {Masked, ""}, {Masked, ""}, {Masked, std::nullopt}}},
    };
    for (const auto& c : cases) {
        TypedInput input(c.typed);
        Pipe echo;
        for (const auto& [kind, expected] : c.answers) {
            Answer got =
                kind == Word ? input.reader.ReadWord() : input.reader.ReadMasked(echo.writeEnd());
            EXPECT_EQ(got, expected) << ::testing::PrintToString(c.typed);
        }
    }
}

struct MaskedCase {
    std::string typed;
    Answer answer;
    std::string echo;
};

// Standard input not a terminal: no mode switch and no closing line feed.
TEST(ReadMasked, EchoesOneStarPerCharacterAndErasesOneCharacterPerBackspace) {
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
        // UTF-8: "é" (2 bytes), "€" (3), "😀" (4) are one character each.
        {"caf\xC3\xA9\n", "caf\xC3\xA9", "****"},
        {"a\xC3\xA9\x7f\n", "a", "**\b \b"},
        {"\xE2\x82\xAC\xF0\x9F\x98\x80\x7f\x7f"
         "b\n",
         "b", "**\b \b\b \b*"},
        {"x\xF0\x9F\x98\x80\x7f\n", "x", "**\b \b"},
        // Bytes that belong to no sequence are a character each.
        {"\xA9\xA9\x7f\n", "\xA9", "**\b \b"},
        {"\xE2\x82z\x7f\x7f\n", "", "**\b \b\b \b"},
        // Ctrl-D ends nothing once something was typed.
        {"ab\x04"
         "c\n",
         "abc", "***"},
    };
    for (const auto& c : cases) {
        TypedInput input(c.typed);
        Pipe out;
        EXPECT_EQ(input.reader.ReadMasked(out.writeEnd()), c.answer) << c.typed;
        EXPECT_EQ(out.readAll(), c.echo) << c.typed;
    }
}

TEST(ReadMasked, ReadsALineOfAnyLength) {
    std::string longest(100'000, 'a');
    TypedInput input(longest + "\n" + "next\n");
    int echo = ::memfd_create("echo", MFD_CLOEXEC);
    EXPECT_EQ(input.reader.ReadMasked(echo), longest);
    EXPECT_EQ(::lseek(echo, 0, SEEK_CUR), 100'000) << "one star per character";
    ::close(echo);
    EXPECT_EQ(input.reader.ReadWord(), "next");
}

TEST(AnswerReader, EndOfInputBeforeAnyAnswerIsNoAnswer) {
    const std::string cases[] = {"", "\x04", "\x04rest\n", "a\x7f", "ab\x7f\x7f\x04"};
    for (const std::string& typed : cases) {
        TypedInput input(typed);
        Pipe out;
        EXPECT_EQ(input.reader.ReadMasked(out.writeEnd()), std::nullopt) << typed;
    }
}

// Signals caught by a handler installed without SA_RESTART, as a log rotation or any other
// handler could be; each one fails the reader's pending read with EINTR.
class InterruptedRead : public ::testing::Test {
  protected:
    void SetUp() override {
        struct sigaction action {};
        action.sa_handler = [](int) { ++caught; };
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous_), 0);
        caught = 0;
    }
    void TearDown() override { ::sigaction(SIGUSR1, &previous_, nullptr); }

    // True once thread `tid` waits inside system call `call`.
    static bool blockedIn(pid_t tid, long call) {
        std::ifstream state("/proc/self/task/" + std::to_string(tid) + "/syscall");
        long number = -1;
        return state >> number && number == call;
    }
    static bool blockedInRead(pid_t tid) { return blockedIn(tid, SYS_read); }

    // Runs `read` on a thread, interrupts its waiting read twice, then types `typed`.
    Answer interruptThenType(const std::function<Answer()>& read, Pipe& in,
                             std::string_view typed) {
        std::atomic<pid_t> tid{0};
        Answer answer;
        std::thread reader([&] {
            tid = static_cast<pid_t>(::syscall(SYS_gettid));
            answer = read();
        });
        for (int expected = 1; expected <= 2; ++expected) {
            EXPECT_TRUE(eventually([&] { return tid != 0 && blockedInRead(tid); }));
            ::pthread_kill(reader.native_handle(), SIGUSR1);
            EXPECT_TRUE(eventually([&] { return caught == expected; }));
        }
        EXPECT_TRUE(eventually([&] { return blockedInRead(tid); })) << "still waiting";
        in.write(typed);
        reader.join();
        return answer;
    }

    static inline std::atomic<int> caught{0};

  private:
    struct sigaction previous_ {};
};

TEST_F(InterruptedRead, PlainReadingKeepsWaiting) {
    Pipe in;
    AnswerReader reader(in.readEnd());
    EXPECT_EQ(interruptThenType([&] { return reader.ReadWord(); }, in, "admin\n"), "admin");
}

TEST_F(InterruptedRead, MaskedReadingKeepsWaiting) {
    Pipe in, out;
    AnswerReader reader(in.readEnd());
    EXPECT_EQ(interruptThenType([&] { return reader.ReadMasked(out.writeEnd()); }, in, "pw\n"),
              "pw");
    EXPECT_EQ(out.readAll(), "**");
}

// Standard input left non-blocking by another program on the same terminal: no input yet is
// waited for, not taken as the end.
TEST_F(InterruptedRead, NonBlockingInputIsWaitedFor) {
    Pipe in;
    ::fcntl(in.readEnd(), F_SETFL, O_NONBLOCK);
    AnswerReader reader(in.readEnd());
    std::atomic<pid_t> tid{0};
    Answer answer;
    std::thread reading([&] {
        tid = static_cast<pid_t>(::syscall(SYS_gettid));
        answer = reader.ReadWord();
    });
    EXPECT_TRUE(eventually(
        [&] { return tid != 0 && (blockedIn(tid, SYS_poll) || blockedIn(tid, SYS_ppoll)); }));
    in.write("admin\n");
    reading.join();
    EXPECT_EQ(answer, "admin");
}

std::string prompt(const std::string& name, const std::string& help) {
    return "\nPlease enter '" + name + "' (" + help + "):\n";
}

// EnsureArgs reading from a pipe (standard input not a terminal) and showing its prompts on
// another.
struct PipedPrompts {
    explicit PipedPrompts(std::string_view typed) {
        in.write(typed);
        in.closeWrite();
    }
    Status run(FlagSet& flags) { return EnsureArgs(flags, in.readEnd(), output); }
    std::string shown() { return out.readAll(); }

    Pipe in, out;
    PromptOutput output{out.writeEnd()};
};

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

    PipedPrompts prompts("tok\n\nsec ret\n  two words \n");
    EXPECT_TRUE(prompts.run(flags));
    std::string shown = prompts.shown();

    EXPECT_EQ(token, "tok");
    EXPECT_EQ(url, "https://default.example/oim") << "an empty answer gives the default";
    EXPECT_EQ(password, "sec ret") << "masked reading takes the whole line";
    EXPECT_EQ(user, "two");
    EXPECT_EQ(proxy, "");
    EXPECT_EQ(given, "x");
    for (const char* asked : {"a_token", "b_url", "c_password", "d_user"})
        EXPECT_TRUE(flags.Lookup(asked)->Changed()) << asked;
    EXPECT_FALSE(flags.Lookup("proxy")->Changed());
    EXPECT_EQ(shown, prompt("a_token", "Token") + prompt("b_url", "Endpoint") +
                         prompt("c_password", "Password") + "*******" + prompt("d_user", "User"));
}

TEST(EnsureArgs, EmptyAnswerWithoutDefaultStillCountsAsGiven) {
    FlagSet flags;
    std::string user = "unchanged";
    flags.StringVar(user, "user", 'u', "", "User");
    PipedPrompts prompts("\n");
    EXPECT_TRUE(prompts.run(flags));
    EXPECT_EQ(user, "");
    EXPECT_TRUE(flags.Lookup("user")->Changed());
}

// Without a terminal to ask again, a refused answer or the end of input ends the questions with
// an error naming the option; what comes after it is not asked.
TEST(EnsureArgs, NoUsableAnswerFailsNamingTheOption) {
    const struct {
        std::string typed;
        std::string error;
    } cases[] = {
        {"pw\n\n", "'b_user' must not be empty"},
        {"\n \t \r\n", "'b_user' must not be empty"},
        {"", "no answer for 'a_password': input ended"},
        {"pw\n", "no answer for 'b_user': input ended"},
        {"pw\n   ", "no answer for 'b_user': input ended"},
    };
    for (const auto& c : cases) {
        FlagSet flags;
        std::string password, user, url;
        flags.StringVar(password, "a_password", 'p', "", "Password");
        flags.StringVar(user, "b_user", 'u', "", "User");
        flags.StringVar(url, "c_url", 'd', "", "URL");
        SetFlagAsNotEmpty(flags, "b_user");
        PipedPrompts prompts(c.typed);
        Status result = prompts.run(flags);
        ASSERT_FALSE(result) << c.typed;
        EXPECT_EQ(result.error().text, c.error);
        EXPECT_FALSE(flags.Lookup("b_user")->Changed());
        EXPECT_EQ(prompts.shown().find("'c_url'"), std::string::npos) << "nothing asked after";
    }
}

TEST(EnsureArgs, TrimmedOptionsLoseTheBlanksAroundAMaskedAnswer) {
    FlagSet flags;
    std::string secret;
    flags.StringVar(secret, "url_password", 'p', "", "Secret");
    SetFlagAsTrimmed(flags, "url_password");
    PipedPrompts prompts("  a b \t\n");
    EXPECT_TRUE(prompts.run(flags));
    EXPECT_EQ(secret, "a b");
}

// A real terminal as standard input: the person is asked again, and the masked answer switches
// the terminal to raw mode, where Enter is a lone CR.
class TerminalPrompts : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
        ::fcntl(out_.readEnd(), F_SETFL, O_NONBLOCK);
    }
    void TearDown() override {
        ::close(master_);
        ::close(slave_);
    }

    void start(FlagSet& flags) {
        asking_ = std::thread([&] { result_ = EnsureArgs(flags, slave_, output_); });
    }
    Status finish() {
        asking_.join();
        return result_;
    }
    void type(std::string_view keys) {
        EXPECT_EQ(::write(master_, keys.data(), keys.size()), ssize_t(keys.size()));
    }
    bool waitForRawMode() {
        return eventually([&] {
            termios settings{};
            return ::tcgetattr(master_, &settings) == 0 && (settings.c_lflag & ICANON) == 0;
        });
    }
    // Waits until the prompts shown contain `text` after what was matched before.
    bool waitForShown(std::string_view text) {
        auto at = [&] { return shown_.find(text, matched_); };
        bool seen = eventually([&] {
            char buffer[256];
            for (ssize_t got; (got = ::read(out_.readEnd(), buffer, sizeof buffer)) > 0;)
                shown_.append(buffer, size_t(got));
            return at() != std::string::npos;
        });
        if (seen) matched_ = at() + text.size();
        return seen;
    }

    Pipe out_;
    PromptOutput output_{out_.writeEnd()};
    std::string shown_;

  private:
    int master_ = -1, slave_ = -1;
    std::thread asking_;
    Status result_;
    std::size_t matched_ = 0;
};

TEST_F(TerminalPrompts, BlankAnswerIsRefusedAndAskedAgain) {
    FlagSet flags;
    std::string user;
    flags.StringVar(user, "user", 'u', "", "User");
    SetFlagAsNotEmpty(flags, "user");
    start(flags);
    ASSERT_TRUE(waitForShown(prompt("user", "User")));
    type("   \n");
    ASSERT_TRUE(waitForShown("'user' must not be empty\n" + prompt("user", "User")));
    type("admin\n");
    EXPECT_TRUE(finish());
    EXPECT_EQ(user, "admin");
}

TEST_F(TerminalPrompts, CarriageReturnLineFeedAtTheMaskedPromptAnswersOnlyIt) {
    FlagSet flags;
    std::string password, user;
    flags.StringVar(password, "a_password", 'p', "", "Password");
    flags.StringVar(user, "b_user", 'u', "", "User");
    SetFlagAsNotEmpty(flags, "b_user");
    start(flags);
    ASSERT_TRUE(waitForRawMode());
    type("p\xC3\xA9w\x7f\r\n");  // pasted with a CR LF line end
    ASSERT_TRUE(waitForShown(prompt("b_user", "User")));
    type("admin\n");
    EXPECT_TRUE(finish());
    EXPECT_EQ(password, "p\xC3\xA9");
    EXPECT_EQ(user, "admin");
    EXPECT_EQ(shown_.find("must not be empty"), std::string::npos) << shown_;
    EXPECT_NE(shown_.find("***\b \b\n"), std::string::npos) << "a line feed after raw mode";
}

TEST(CheckGivenValues, RefusesEmptyValuesGivenForNotEmptyOptions) {
    const struct {
        std::vector<std::string> args;
        std::string error;  // empty: accepted
        std::string url;
    } cases[] = {
        {{}, "", ""},
        {{"--user", "admin", "--url", "  https://host:17774 \t"}, "", "https://host:17774"},
        {{"--user="}, "'user' must not be empty", ""},
        {{"-u", "  "}, "'user' must not be empty", ""},
        {{"--url", " "}, "'url' must not be empty", ""},
        {{"--free="}, "", ""},
    };
    for (const auto& c : cases) {
        FlagSet flags;
        std::string user, url, free;
        flags.StringVar(user, "user", 'u', "", "User");
        flags.StringVar(url, "url", 'd', "", "URL");
        flags.StringVar(free, "free", 'f', "", "May be empty");
        SetFlagAsNotEmpty(flags, "user");
        SetFlagAsNotEmpty(flags, "url");
        SetFlagAsTrimmed(flags, "url");
        ASSERT_TRUE(flags.Parse(c.args));
        Status result = CheckGivenValues(flags);
        std::string label = ::testing::PrintToString(c.args);
        EXPECT_EQ(result ? "" : result.error().text, c.error) << label;
        if (c.error.empty()) {
            EXPECT_EQ(url, c.url) << label;
        }
    }
}

}  // namespace
}  // namespace orvella::cli
