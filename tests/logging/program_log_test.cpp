// The real program's log file: a copy of the executable under another name, run on a terminal.
#include <sys/stat.h>
#include <unistd.h>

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
        // Counted before the search, so that the first line is 1, as with __LINE__.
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

    // The process object is gone on return and its terminal output with it. A test that needs the
    // output creates its own PtyProcess.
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
    fs::path root = fs::path(ORVELLA_SOURCE_DIR) / "src/cmd/command_line.cpp";
    // Looked up in the source at run time, so that moving the statement does not break the test;
    // changing its text does.
    int initialized = lineOf(root, "Debugf(\"Inside root PersistentPreRun, logging initialized\")");
    int ensuring = lineOf(root, "Debugf(\"Ensuring arguments\")");
    // Zero means that the statement was not found. Stopping here gives a clearer failure than a
    // pattern that asks for line=0.
    ASSERT_GT(initialized, 0);
    ASSERT_GT(ensuring, 0);
    const std::string fixed = "  orvella_app_name=tool  orvella_app_version=" ORVELLA_VERSION "\n";
    const std::string time = R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2})";
    // Requires the two hook lines first and in this order, then allows further debug lines. An
    // entry of another level makes the match fail, as the pattern must cover the whole file.
    std::regex expected(
        "\\[ debug \\] " + time +
        " Inside root PersistentPreRun, logging initialized  filename=command_line\\.cpp  "
        "line=" +
        std::to_string(initialized) + fixed + "\\[ debug \\] " + time +
        " Ensuring arguments  filename=command_line\\.cpp  line=" + std::to_string(ensuring) +
        fixed + "(\\[ debug \\] " + time + " [^\n]*  filename=\\S+  line=\\d+" + fixed + ")*");
    std::string written = ReadFile(log);
    EXPECT_TRUE(std::regex_match(written, expected)) << written;
}

TEST_F(ProgramLog, RootWithoutVerboseLogsOnlyDebugLinesAndCreatesNoFile) {
    ASSERT_TRUE(run({}).Exited(0));
    // The copied program is still the one file in the folder.
    EXPECT_EQ(ListFolder(folder.path()), std::vector<std::string>{"tool.bin"});
}

TEST_F(ProgramLog, DebugWritesColoredLinesToTheTerminalAndNoFile) {
    // Built directly and not through run, because the output is read after the process has ended.
    orvella::testing::PtyProcess process(program.string(), {"--debug"});
    ASSERT_TRUE(process.Wait().Exited(0));
    // Standard error is a terminal here, so the level name is wrapped in escape codes for cyan and
    // reset. The brackets and spaces stay outside them.
    EXPECT_NE(process.Output().find("[ \x1b[0;36mdebug\x1b[0m ] "), std::string::npos)
        << process.Output();
    EXPECT_NE(process.Output().find("Inside root PersistentPreRun, logging initialized"),
              std::string::npos);
    // The field's key is bold, while the equals sign and the value are plain.
    EXPECT_NE(process.Output().find("  \x1b[1mfilename\x1b[0m=command_line.cpp"),
              std::string::npos);
    EXPECT_EQ(ListFolder(folder.path()), std::vector<std::string>{"tool.bin"});
}

// The program installed where its user may not write, as in /usr/local/bin run by a normal user.
// Tests usually run as root, whom folder permissions do not stop: then the program runs as the
// unprivileged user `nobody` (through setpriv), so that writing beside it really fails.
class ProgramInReadOnlyFolder : public ::testing::Test {
  protected:
    // Used as both the user and the group number.
    static constexpr uid_t unprivileged = 65534;

    void SetUp() override {
        fs::permissions(folder.path(), fs::perms(0755));  // others may pass through
        fs::create_directories(bin);
        fs::copy_file(fs::path(ORVELLA_BINARY_DIR) / "orvella-solarwinds-setup", program);
        fs::permissions(program, fs::perms(0755));
        // Write permission is removed after the copy is in place; a normal user could not copy
        // into the folder afterwards.
        fs::permissions(bin, fs::perms(0555));
        fs::create_directories(home);
        if (::geteuid() == 0) {
            // Root created the folder, so the unprivileged user could not write its logs there
            // without owning it. A normal user owns it already.
            ASSERT_EQ(::chown(home.c_str(), unprivileged, unprivileged), 0);
        }
        // Comes last, as it runs a command with the folders and owners set up above.
        expectBinUnwritable();
    }

    // Runs `program` with `args` as a user who cannot write to `bin`.
    orvella::testing::ExitResult runAsUser(const std::string& command,
                                           const std::vector<std::string>& args,
                                           std::vector<std::string> env) {
        std::vector<std::string> argv = args;
        std::string executable = command;
        if (::geteuid() == 0) {
            const std::string id = std::to_string(unprivileged);
            // setpriv changes user and group, then runs the command that follows its options.
            // Clearing the groups matters too: root's supplementary groups would otherwise be kept
            // and could grant access.
            argv = {"--reuid=" + id, "--regid=" + id, "--clear-groups", command};
            argv.insert(argv.end(), args.begin(), args.end());
            executable = "/usr/bin/setpriv";
        }
        // HOME points into the test folder, and an XDG_STATE_HOME from the caller's environment is
        // removed. The place of the fallback thus depends on the test alone and not on the
        // machine.
        env.push_back("HOME=" + home.string());
        orvella::testing::PtyProcess process(executable, argv,
                                             {.env = env, .unsetEnv = {"XDG_STATE_HOME"}});
        orvella::testing::ExitResult end = process.Wait();
        // Kept in the fixture, so that a failed check can print it after the process object is
        // gone.
        output = process.Output();
        return end;
    }

    // Proves the premise with the same user: nothing can be created beside the program.
    void expectBinUnwritable() {
        fs::path probe = bin / "probe";
        EXPECT_FALSE(runAsUser("/usr/bin/touch", {probe.string()}, {}).Exited(0)) << output;
        EXPECT_FALSE(fs::exists(probe));
    }

    static mode_t modeOf(const fs::path& path) {
        struct stat info {};
        ::stat(path.c_str(), &info);
        // Drops the file type bits and keeps the permissions. If stat fails, info is still all
        // zeros and the result is 0, which matches no mode expected here.
        return info.st_mode & 07777;
    }

    TempFolder folder;
    fs::path bin = folder.path() / "bin";
    fs::path program = bin / "tool.bin";
    fs::path home = folder.path() / "home";
    std::string output;
};

// Starts after the time and stops before the file name, so it holds for any clock and any position
// of the statement.
const std::string initializedLine = " Inside root PersistentPreRun, logging initialized  filename=";

TEST_F(ProgramInReadOnlyFolder, LogsToTheStateFolderNamedByXdgStateHome) {
    fs::path state = home / "state";  // missing: the program creates it
    ASSERT_TRUE(
        runAsUser(program.string(), {"--verbose"}, {"XDG_STATE_HOME=" + state.string()}).Exited(0))
        << output;
    fs::path log = state / "orvella-solarwinds-setup" / "tool.log";
    EXPECT_NE(ReadFile(log).find(initializedLine), std::string::npos) << ReadFile(log);
    // Both missing levels, the state folder and the program's folder in it, must be closed to
    // other users.
    EXPECT_EQ(modeOf(state), 0700u);
    EXPECT_EQ(modeOf(log.parent_path()), 0700u);
    EXPECT_EQ(ListFolder(bin), std::vector<std::string>{"tool.bin"});
}

TEST_F(ProgramInReadOnlyFolder, LogsUnderHomeWithoutXdgStateHome) {
    // With no variable passed, the program falls back to .local/state under HOME, the default of
    // the XDG convention.
    ASSERT_TRUE(runAsUser(program.string(), {"--verbose"}, {}).Exited(0)) << output;
    fs::path log = home / ".local" / "state" / "orvella-solarwinds-setup" / "tool.log";
    EXPECT_NE(ReadFile(log).find(initializedLine), std::string::npos) << ReadFile(log);
    EXPECT_EQ(modeOf(log.parent_path()), 0700u);
    EXPECT_EQ(ListFolder(bin), std::vector<std::string>{"tool.bin"});
}

}  // namespace
}  // namespace orvella::logging
