// The rotating log file on Windows files: creation, rotation at the size limit into time-stamped
// backups, pruning, reading while it is written, and the move to the fallback file when the log's
// folder cannot be made.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "logging/rotating_file_writer.h"
#include "support/files.h"

namespace orvella::logging {
namespace {

namespace fs = std::filesystem;
using testing::ListFolder;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

std::vector<std::string> backupsIn(const fs::path& folder, const fs::path& logFile) {
    std::vector<std::string> backups;
    for (const auto& name : ListFolder(folder)) {
        if (BackupTime(logFile, name)) backups.push_back(name);
    }
    return backups;
}

TEST(WindowsLogFile, AppendsRotatesAtTheLimitAndKeepsTheNewestBackups) {
    TempFolder folder;
    fs::path log = folder.path() / "tool.log";
    WriteFile(log, "earlier\n");
    {
        RotatingFileWriter writer(log, {.maxSizeBytes = 20, .maxAgeInDays = 0, .maxBackups = 2});
        EXPECT_TRUE(writer.Write("one line\n"));
        EXPECT_EQ(ReadFile(log), "earlier\none line\n") << "an existing file is appended to";
        EXPECT_EQ(ReadFile(log), "earlier\none line\n") << "and can be read while it is open";
        for (int i = 0; i < 4; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            EXPECT_TRUE(writer.Write("line " + std::to_string(i) + " .....\n"));
        }
        EXPECT_FALSE(writer.Write(std::string(21, 'x'))) << "longer than the limit";
        EXPECT_EQ(writer.OpenedPath(), log);
    }
    EXPECT_EQ(ReadFile(log), "line 3 .....\n");
    std::vector<std::string> backups = backupsIn(folder.path(), log);
    ASSERT_EQ(backups.size(), 2u) << "pruned to the two newest";
    EXPECT_EQ(ReadFile(folder.path() / backups[1]), "line 2 .....\n");
}

// A file where the log's folder should be: the folder cannot be made, whoever runs the program.
TEST(WindowsLogFile, LinesGoToTheFallbackWhenTheFolderCannotBeMade) {
    TempFolder folder;
    WriteFile(folder.path() / "blocked", "a file, not a folder");
    fs::path log = folder.path() / "blocked" / "tool.log";
    fs::path fallback = folder.path() / "LocalAppData" / "orvella-solarwinds-setup" / "tool.log";
    RotatingFileWriter writer(log, {}, fallback);
    EXPECT_TRUE(writer.Write("first\n"));
    EXPECT_TRUE(writer.Write("second\n"));
    EXPECT_EQ(writer.OpenedPath(), fallback);
    EXPECT_EQ(ReadFile(fallback), "first\nsecond\n");
    EXPECT_TRUE(writer.Rotate());
    EXPECT_EQ(backupsIn(fallback.parent_path(), fallback).size(), 1u);
}

// Without a hang-up signal, an admin rotates by renaming the file, even while a run writes to it:
// that run goes on in the renamed file, the next one starts a new file.
TEST(WindowsLogFile, ALogRenamedWhileARunWritesIsLeftToThatRun) {
    TempFolder folder;
    fs::path log = folder.path() / "tool.log";
    fs::path renamed = folder.path() / "tool-kept.log";
    {
        RotatingFileWriter running(log, {});
        ASSERT_TRUE(running.Write("before\n"));
        std::error_code ec;
        fs::rename(log, renamed, ec);
        ASSERT_FALSE(ec) << ec.message();
        EXPECT_TRUE(running.Write("after\n"));
    }
    EXPECT_EQ(ReadFile(renamed), "before\nafter\n");
    RotatingFileWriter next(log, {});
    EXPECT_TRUE(next.Write("next run\n"));
    EXPECT_EQ(ReadFile(log), "next run\n");
}

TEST(WindowsLogFile, WithoutFallbackALineThatCannotBeWrittenIsLost) {
    TempFolder folder;
    WriteFile(folder.path() / "blocked", "");
    RotatingFileWriter writer(folder.path() / "blocked" / "tool.log", {});
    EXPECT_FALSE(writer.Write("lost\n"));
    EXPECT_EQ(writer.OpenedPath(), fs::path());
}

}  // namespace
}  // namespace orvella::logging
