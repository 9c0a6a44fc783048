// The real program's log file: a copy of the executable under another name, run on a terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "forked_process.h"
#include "support/pty_process.h"

namespace orvella::logging {
namespace {

namespace fs = std::filesystem;
using testing::ListFolder;
using testing::ReadFile;
using testing::TempFolder;

// The line of the first statement in `source` that contains `text`; 0 if none does.
int lineOf(const fs::path& source, const std::string& text) {
    std::ifstream in(source);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (line.find(text) != std::string::npos) return number;
    }
    return 0;
}

class ProgramLog : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::copy_file(fs::path(ORVELLA_BINARY_DIR) / "orvella-solarwinds-setup", program);
        fs::permissions(program, fs::perms::owner_all);
    }

    orvella::testing::ExitResult run(const std::vector<std::string>& args) {
        orvella::testing::PtyProcess process(program.string(), args);
        return process.Wait();
    }

    TempFolder folder;
    fs::path program = folder.path() / "tool.bin";
    fs::path log = folder.path() / "tool.log";
};

TEST_F(ProgramLog, VerboseRootWritesTheHooksDebugLinesBesideTheExecutable) {
    ASSERT_TRUE(run({"--verbose"}).Exited(0));
    fs::path root = fs::path(ORVELLA_SOURCE_DIR) / "src/cmd/root.cpp";
    int initialized = lineOf(root, "Debugf(\"Inside root PersistentPreRun, logging initialized\")");
    int ensuring = lineOf(root, "Debugf(\"Ensuring arguments\")");
    ASSERT_GT(initialized, 0);
    ASSERT_GT(ensuring, 0);
    const std::string fixed = "  orvella_app_name=tool  orvella_app_version=" ORVELLA_VERSION "\n";
    const std::string time = R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2})";
    std::regex expected(
        "\\[ debug \\] " + time +
        " Inside root PersistentPreRun, logging initialized  filename=root\\.cpp  "
        "line=" +
        std::to_string(initialized) + fixed + "\\[ debug \\] " + time +
        " Ensuring arguments  filename=root\\.cpp  line=" + std::to_string(ensuring) + fixed +
        "(\\[ debug \\] " + time + " [^\n]*  filename=\\S+  line=\\d+" + fixed + ")*");
    std::string written = ReadFile(log);
    EXPECT_TRUE(std::regex_match(written, expected)) << written;
}

TEST_F(ProgramLog, RootWithoutVerboseLogsOnlyDebugLinesAndCreatesNoFile) {
    ASSERT_TRUE(run({}).Exited(0));
    EXPECT_EQ(ListFolder(folder.path()), std::vector<std::string>{"tool.bin"});
}

TEST_F(ProgramLog, DebugWritesColoredLinesToTheTerminalAndNoFile) {
    orvella::testing::PtyProcess process(program.string(), {"--debug"});
    ASSERT_TRUE(process.Wait().Exited(0));
    EXPECT_NE(process.Output().find("[ \x1b[0;36mdebug\x1b[0m ] "), std::string::npos)
        << process.Output();
    EXPECT_NE(process.Output().find("Inside root PersistentPreRun, logging initialized"),
              std::string::npos);
    EXPECT_NE(process.Output().find("  \x1b[1mfilename\x1b[0m=root.cpp"), std::string::npos);
    EXPECT_EQ(ListFolder(folder.path()), std::vector<std::string>{"tool.bin"});
}

}  // namespace
}  // namespace orvella::logging
