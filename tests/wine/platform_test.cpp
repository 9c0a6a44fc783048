// What the Windows build asks of the system about itself: its executable, the user's folders and
// the log's place, the standard streams, and the text conversions of the system's API.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "logging/log.h"
#include "platform/environment.h"
#include "platform/letters.h"
#include "platform/process.h"
#include "platform/user_folders.h"
#include "platform/utf8_paths.h"
#include "platform/wide_text_win.h"
#include "support/files.h"

namespace orvella::platform {
namespace {

namespace fs = std::filesystem;

// Sets or removes an environment variable for the life of the object.
class ScopedEnv {
  public:
    ScopedEnv(const wchar_t* name, std::optional<std::wstring> value) : name_(name) {
        if (const wchar_t* old = ::_wgetenv(name)) saved_ = old;
        ::_wputenv_s(name, value ? value->c_str() : L"");
    }
    ~ScopedEnv() { ::_wputenv_s(name_, saved_ ? saved_->c_str() : L""); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const wchar_t* name_;
    std::optional<std::wstring> saved_;
};

TEST(WindowsProcess, ExecutablePathIsTheAbsoluteUtf8PathOfThisProgram) {
    wchar_t own[MAX_PATH * 4];
    DWORD length = ::GetModuleFileNameW(nullptr, own, MAX_PATH * 4);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(ExecutablePath(), Utf8FromWide(fs::path(own).lexically_normal().wstring()));
    EXPECT_TRUE(fs::path(ExecutablePath()).is_absolute());
    EXPECT_EQ(fs::path(ExecutablePath()).filename(), "platform_tests.exe");
    EXPECT_EQ(logging::GetDefaultAppName(), "platform_tests");
}

TEST(WindowsProcess, TheLogLiesBesideTheExecutableElseUnderLocalAppData) {
    EXPECT_EQ(fs::path(logging::GetDefaultLogFile()),
              fs::path(ExecutablePath()).parent_path() / "platform_tests.log");
    testing::TempFolder folder;
    ScopedEnv localAppData(L"LOCALAPPDATA", folder.path().wstring());
    EXPECT_EQ(UserStateFolder(), folder.path());
    EXPECT_EQ(fs::path(logging::GetStateLogFile()),
              folder.path() / "orvella-solarwinds-setup" / "platform_tests.log");
}

// A user folder named outside the ANSI code page (C:\Users\José€) still holds the log: paths go to
// and from UTF-8 without passing through it.
TEST(WindowsProcess, TheLogsFallbackInANonAsciiFolderIsWhereItSays) {
    testing::TempFolder folder;
    fs::path user = folder.path() / L"Jos\u00E9\u20AC";
    ScopedEnv localAppData(L"LOCALAPPDATA", user.wstring());
    std::string logFile = logging::GetStateLogFile();
    EXPECT_EQ(logFile, Utf8FromPath(user) + "\\orvella-solarwinds-setup\\platform_tests.log");
    EXPECT_EQ(PathFromUtf8(logFile), user / "orvella-solarwinds-setup" / "platform_tests.log");
    EXPECT_NE(logFile.find("Jos\xC3\xA9\xE2\x82\xAC"), std::string::npos) << "in UTF-8";
}

TEST(WindowsProcess, WithoutAUsableLocalAppDataTheSystemsFolderServes) {
    const std::optional<std::wstring> values[] = {std::nullopt, L"relative\\folder"};
    for (const auto& value : values) {
        ScopedEnv localAppData(L"LOCALAPPDATA", value);
        fs::path folder = UserStateFolder();
        EXPECT_TRUE(folder.is_absolute()) << folder;
        EXPECT_NE(folder, fs::path(L"relative\\folder"));
    }
}

// The C runtime's isatty holds for any character device, the NUL device included: a run with its
// output sent to NUL must not draw a progress line or prompt there.
TEST(WindowsProcess, OnlyAConsoleIsATerminal) {
    int nul = ::_wopen(L"NUL", _O_WRONLY | _O_BINARY);
    ASSERT_GE(nul, 0);
    EXPECT_FALSE(IsTerminal(nul));
    EXPECT_EQ(TerminalColumns(nul), 0);
    ::_close(nul);
    int pipe[2];
    ASSERT_EQ(::_pipe(pipe, 4096, _O_BINARY), 0);
    EXPECT_FALSE(IsTerminal(pipe[1]));
    EXPECT_EQ(TerminalColumns(pipe[1]), 0);
    ::_close(pipe[0]);
    ::_close(pipe[1]);
}

TEST(WindowsProcess, SameDestinationTellsSharedFilesAndPipesApart) {
    testing::TempFolder folder;
    fs::path file = folder.path() / "out.txt";
    int first = ::_wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
    int again = ::_wopen(file.c_str(), _O_WRONLY | _O_BINARY);
    int other = ::_wopen((folder.path() / "other.txt").c_str(), _O_WRONLY | _O_CREAT | _O_BINARY,
                         _S_IREAD | _S_IWRITE);
    ASSERT_GE(first, 0);
    ASSERT_GE(again, 0);
    ASSERT_GE(other, 0);
    EXPECT_TRUE(SameDestination(first, again)) << "one file opened twice (both appended to it)";
    EXPECT_FALSE(SameDestination(first, other));
    int pipe[2];
    ASSERT_EQ(::_pipe(pipe, 4096, _O_BINARY), 0);
    int duplicate = ::_dup(pipe[1]);
    EXPECT_TRUE(SameDestination(pipe[1], duplicate)) << "2>&1 into a pipe";
    EXPECT_FALSE(SameDestination(pipe[1], first));
    for (int fd : {first, again, other, pipe[0], pipe[1], duplicate}) ::_close(fd);
}

// The environment is UTF-16 on Windows: a value outside the ANSI code page arrives as UTF-8, whole
// (the C runtime's narrow getenv would give "????"), however long, and an unset or emptied
// variable reads as unset.
TEST(Environment, ValuesArriveAsUtf8WhateverTheirCharacters) {
    std::wstring longValue;
    while (longValue.size() < 20000) longValue += L"\u00e9\u65e5\U0001F642-";
    const std::pair<std::wstring, std::string> cases[] = {
        {L"plain", "plain"},
        {L"Gr\u00fc\u00dfe \u2013 \u65e5\u672c \U0001F642",
         "Gr\xc3\xbc\xc3\x9f"
         "e \xe2\x80\x93 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x99\x82"},
        {L"a\"b\\c&d#e%f\x01g\th", "a\"b\\c&d#e%f\x01g\th"},
        {longValue, Utf8FromWide(longValue)},
    };
    for (const auto& [wide, utf8] : cases) {
        ScopedEnv variable(L"ORVELLA_TEST_VALUE", wide);
        EXPECT_EQ(EnvironmentValue("ORVELLA_TEST_VALUE"), utf8);
        EXPECT_EQ(NonEmptyEnvironmentValue("ORVELLA_TEST_VALUE"), utf8);
    }
    EXPECT_GE(Utf8FromWide(longValue).size(), 40000u);  // far past the first buffer
    ScopedEnv unset(L"ORVELLA_TEST_VALUE", std::nullopt);
    EXPECT_EQ(EnvironmentValue("ORVELLA_TEST_VALUE"), std::nullopt);
    EXPECT_EQ(NonEmptyEnvironmentValue("ORVELLA_TEST_VALUE"), std::nullopt);
}

TEST(WideText, RoundTripsEveryPlane) {
    const std::string texts[] = {"", "admin", "p\xC3\xA4\xE2\x82\xAC", "\xF0\x9F\x98\x80 x"};
    for (const std::string& text : texts) EXPECT_EQ(Utf8FromWide(WideFromUtf8(text)), text);
    EXPECT_EQ(WideFromUtf8("\xE2\x82\xAC"), L"\u20AC");
    EXPECT_EQ(WideFromUtf8("\xF0\x9F\x98\x80").size(), 2u) << "a surrogate pair";
}

TEST(Letters, AreToldApartInEveryAlphabet) {
    for (char32_t letter : {U'a', U'Z', U'\u00E9', U'\u03A9', U'\u0436', U'\u4E2D'}) {
        EXPECT_TRUE(IsLetter(letter)) << static_cast<unsigned>(letter);
    }
    for (char32_t other : {U'1', U'_', U' ', U'=', U'\u20AC', U'\u3002'}) {
        EXPECT_FALSE(IsLetter(other)) << static_cast<unsigned>(other);
    }
}

}  // namespace
}  // namespace orvella::platform
