// Answers read on Windows from what is not a console: a file or a pipe for standard input, as a
// script gives it. Bytes come through as they are; the masked reading's echo goes to the given
// descriptor. (The console itself is driven by scripts/windows-console.sh.)
#include <fcntl.h>
#include <io.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "cli/answer_reader.h"
#include "cli/prompt.h"
#include "support/files.h"

namespace orvella::cli {
namespace {

using Answer = std::optional<std::string>;

// Everything in `typed` in a file, read from its start, followed by end of input.
struct TypedInput {
    explicit TypedInput(const std::string& typed) {
        testing::WriteFile(folder.path() / "typed", typed);
        fd = ::_wopen((folder.path() / "typed").c_str(), _O_RDONLY | _O_BINARY);
        EXPECT_GE(fd, 0);
    }
    ~TypedInput() { ::_close(fd); }
    testing::TempFolder folder;
    int fd = -1;
};

// A pipe that collects an echo.
struct Echo {
    Echo() { EXPECT_EQ(::_pipe(fds, 1 << 20, _O_BINARY), 0); }
    ~Echo() {
        if (fds[1] >= 0) ::_close(fds[1]);
        ::_close(fds[0]);
    }
    std::string readAll() {
        ::_close(fds[1]);
        fds[1] = -1;
        std::string text;
        char buffer[1024];
        for (int got; (got = ::_read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, got);
        return text;
    }
    int fds[2] = {-1, -1};
};

TEST(WindowsAnswers, LinesEndedByCarriageReturnLineFeedAnswerOnce) {
    TypedInput input("admin\r\np\xC3\xA4\xE2\x82\xAC\x08s\r\nnext word\r\n");
    AnswerReader reader(input.fd);
    Echo echo;
    EXPECT_EQ(reader.ReadWord(), "admin");
    EXPECT_EQ(reader.ReadMasked(echo.fds[1]), "p\xC3\xA4s") << "Backspace takes the whole euro";
    EXPECT_EQ(reader.ReadWord(), "next");
    EXPECT_EQ(reader.ReadWord(), std::nullopt);
    EXPECT_EQ(echo.readAll(), "***\b \b*") << "one star per character, none for the line end";
}

// Ctrl-Z is the console's end-of-input key on Windows, and Ctrl-D stays one as elsewhere: at the
// start of a masked answer either ends the input; later on both are ignored.
TEST(WindowsAnswers, CtrlZOrCtrlDAtTheStartOfAMaskedAnswerEndsTheInput) {
    const std::pair<std::string, Answer> cases[] = {
        {"\x1a", std::nullopt},
        {"\x04", std::nullopt},
        {"\x1arest\r\n", std::nullopt},
        {"a\x1a"
         "b\r\n",
         "ab"},
        {"a\x04"
         "b\r\n",
         "ab"},
    };
    for (const auto& [typed, answer] : cases) {
        TypedInput input(typed);
        AnswerReader reader(input.fd);
        Echo echo;
        EXPECT_EQ(reader.ReadMasked(echo.fds[1]), answer) << ::testing::PrintToString(typed);
    }
}

TEST(WindowsAnswers, EnsureArgsAsksInNameOrderAndEndsAtTheEndOfInput) {
    FlagSet flags;
    std::string user;
    std::string password;
    std::string url;
    flags.StringVar(url, "sw_server_url", 'd', "", "SolarWinds Server URL");
    flags.StringVar(user, "sw_username", 'u', "", "SolarWinds Username");
    flags.StringVar(password, "sw_password", 'p', "", "SolarWinds Password");
    TypedInput input(
        "s\xC3\xA9"
        "cret\r\n");
    Echo echo;
    PromptOutput out(echo.fds[1]);
    Status asked = EnsureArgs(flags, input.fd, out);
    ASSERT_FALSE(asked);
    EXPECT_EQ(asked.error().text, "no answer for 'sw_server_url': input ended");
    EXPECT_EQ(password,
              "s\xC3\xA9"
              "cret");
    EXPECT_EQ(echo.readAll(),
              "\nPlease enter 'sw_password' (SolarWinds Password):\n******"
              "\nPlease enter 'sw_server_url' (SolarWinds Server URL):\n");
}

}  // namespace
}  // namespace orvella::cli
