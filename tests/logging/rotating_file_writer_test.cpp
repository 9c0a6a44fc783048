/*
 * Drives RotatingFileWriter directly on real files in temporary folders, without InitLogger or a
 * child process. Lines enter through Write, which opens the log when first needed; passing the
 * byte limit or calling Rotate moves the file to a backup whose name holds the time. BackupPath
 * builds such names and BackupTime reads them back, and the tests use the pair both to plant old
 * backups and to find new ones. Where pruning matters, the writer sits in an inner block, because
 * its destructor waits for the pruning run and the folder is settled only then.
 */
#include "logging/rotating_file_writer.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "forked_process.h"

namespace orvella::logging {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ListFolder;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

// Builds a time from whole seconds since 1970 plus milliseconds, the finest unit that a backup's
// name can hold.
std::chrono::system_clock::time_point utc(std::time_t seconds, int milliseconds = 0) {
    return std::chrono::system_clock::from_time_t(seconds) +
           std::chrono::milliseconds(milliseconds);
}

std::vector<std::string> backupsIn(const fs::path& folder, const fs::path& logFile) {
    std::vector<std::string> backups;
    for (const auto& name : ListFolder(folder)) {
        // Selects by name alone: a folder whose name fits the pattern is listed as well.
        if (BackupTime(logFile, name)) backups.push_back(name);
    }
    return backups;
}

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    // Keeps the permission bits without the file type. A path that does not exist gives 0, because
    // info starts zeroed.
    return info.st_mode & 07777;
}

TEST(BackupNames, CarryTheUtcTimeWithMilliseconds) {
    auto when = utc(1714997587, 123);  // 2024-05-06 12:13:07.123 UTC
    EXPECT_EQ(BackupPath("/x/orvella-solarwinds-setup.log", when),
              "/x/orvella-solarwinds-setup-2024-05-06T12-13-07.123.log");
    // Milliseconds are padded to three digits, 5 becoming 005, so names sort by time. Without an
    // extension the stamp simply ends the name.
    EXPECT_EQ(BackupPath("/x/tool", utc(1714997587, 5)), "/x/tool-2024-05-06T12-13-07.005");
    // The whole of ".log" counts as extension, so the name begins with the dash. std::filesystem
    // would see a stem without extension here.
    EXPECT_EQ(BackupPath("/x/.log", when), "/x/-2024-05-06T12-13-07.123.log");
    EXPECT_EQ(BackupTime("/x/tool.log", "tool-2024-05-06T12-13-07.123.log"), when);
    // A compressed backup is recognised too, and so takes part in pruning.
    EXPECT_EQ(BackupTime("/x/tool.log", "tool-2024-05-06T12-13-07.123.log.gz"), when);
}

TEST(BackupNames, OthersAreNotBackups) {
    // Each name misses in one way: no stamp, another extension, another stem, no milliseconds, a
    // space for the T, a letter among the digits, an empty stamp.
    for (const char* name :
         {"tool.log", "tool-2024-05-06T12-13-07.123.txt", "other-2024-05-06T12-13-07.123.log",
          "tool-2024-05-06T12-13-07.log", "tool-2024-05-06 12-13-07.123.log",
          "tool-2024-05-06T12-13-0x.123.log", "tool-.log"}) {
        EXPECT_FALSE(BackupTime("/x/tool.log", name)) << name;
    }
}

class RotatingFile : public ::testing::Test {
  protected:
    TempFolder folder;
    fs::path log = folder.path() / "tool.log";
};

TEST_F(RotatingFile, IsCreatedAtTheFirstLineOnly) {
    // The limits are the size in bytes, the age in days and the number of backups kept. The size
    // is not in megabytes here, unlike MaxLogFileSize.
    RotatingFileWriter writer(log, {100, 28, 3});
    EXPECT_FALSE(fs::exists(log));
    EXPECT_EQ(writer.OpenedPath(), fs::path());
    EXPECT_TRUE(writer.Write("one\n"));
    EXPECT_EQ(ReadFile(log), "one\n");
    EXPECT_EQ(modeOf(log), 0644u);
    EXPECT_EQ(writer.OpenedPath(), log);
}

TEST_F(RotatingFile, AppendsToAnExistingFile) {
    WriteFile(log, "old\n");
    {
        RotatingFileWriter writer(log, {100, 28, 3});
        EXPECT_TRUE(writer.Write("new\n"));
    }
    EXPECT_EQ(ReadFile(log), "old\nnew\n");
    EXPECT_TRUE(backupsIn(folder.path(), log).empty());
}

TEST_F(RotatingFile, RotatesWhenALineWouldPassTheLimit) {
    {
        RotatingFileWriter writer(log, {30, 28, 3});
        EXPECT_TRUE(writer.Write("line one...\n"));  // 12 bytes
        EXPECT_TRUE(writer.Write("line two...\n"));  // 24
        EXPECT_TRUE(writer.Write("line three\n"));   // 35 would pass 30
        EXPECT_TRUE(writer.Write("line four.\n"));   // 22
    }
    auto backups = backupsIn(folder.path(), log);
    ASSERT_EQ(backups.size(), 1u);
    // The line that would have passed the limit moved to the new file whole; no part of it is in
    // the backup.
    EXPECT_EQ(ReadFile(folder.path() / backups[0]), "line one...\nline two...\n");
    EXPECT_EQ(ReadFile(log), "line three\nline four.\n");
}

TEST_F(RotatingFile, FileAtTheLimitBecomesABackupBeforeTheNextLine) {
    // Exactly 30 bytes, the limit. The file is full before the writer opens it, so the first line
    // already causes a rotation.
    WriteFile(log, std::string(29, 'x') + "\n");
    {
        RotatingFileWriter writer(log, {30, 28, 3});
        EXPECT_TRUE(writer.Write("y\n"));
    }
    auto backups = backupsIn(folder.path(), log);
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(ReadFile(folder.path() / backups[0]).size(), 30u);
    EXPECT_EQ(ReadFile(log), "y\n");
}

TEST_F(RotatingFile, RefusesLinesLongerThanTheLimit) {
    RotatingFileWriter writer(log, {10, 28, 3});
    // 11 bytes can never fit into 10, so the line is refused before a file is created.
    EXPECT_FALSE(writer.Write("eleven....\n"));
    EXPECT_FALSE(fs::exists(log));
    EXPECT_TRUE(writer.Write("exactly10\n"));
    // Refused again, now with a file open. The file keeps its content, so an oversized line does
    // not cause a rotation either.
    EXPECT_FALSE(writer.Write("eleven....\n"));
    EXPECT_EQ(ReadFile(log), "exactly10\n");
}

TEST_F(RotatingFile, RotationKeepsTheOldFilesPermissions) {
    WriteFile(log, "old\n");
    // Differs from the 0644 that a new log gets, so the check below can tell a copied mode from
    // the default.
    fs::permissions(log, fs::perms::owner_read | fs::perms::owner_write);
    RotatingFileWriter writer(log, {100, 28, 3});
    EXPECT_TRUE(writer.Rotate());
    EXPECT_EQ(modeOf(log), 0600u);
    // Rotate creates the new file at once and does not wait for the next line.
    EXPECT_EQ(ReadFile(log), "");
    auto backups = backupsIn(folder.path(), log);
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(ReadFile(folder.path() / backups[0]), "old\n");
}

TEST_F(RotatingFile, RotationCreatesMissingFoldersAndAFileWithoutBackup) {
    fs::path nested = folder.path() / "a" / "b" / "tool.log";
    // The umask is process-wide and cuts the modes of new files and folders. 022 leaves 0644 and
    // 0744 whole, where 077 would turn them into 0600 and 0700. The old value is put back after
    // the rotation.
    mode_t savedMask = ::umask(022);
    RotatingFileWriter writer(nested, {100, 28, 3});
    EXPECT_TRUE(writer.Rotate());
    ::umask(savedMask);
    EXPECT_TRUE(fs::exists(nested));
    EXPECT_EQ(modeOf(nested), 0644u);
    EXPECT_EQ(modeOf(folder.path() / "a"), 0744u);
    // There was no old file to move, which counts as success and leaves no backup.
    EXPECT_EQ(ListFolder(nested.parent_path()), std::vector<std::string>{"tool.log"});
}

TEST_F(RotatingFile, LineThatCannotBeWrittenIsLostAndTheNextOneTriesAgain) {
    fs::path blocker = folder.path() / "logs";
    WriteFile(blocker, "a file where the folder should be");
    RotatingFileWriter writer(blocker / "tool.log", {100, 28, 3});
    EXPECT_FALSE(writer.Write("lost\n"));
    fs::remove(blocker);
    // The failure is not remembered: this call tries again and creates the folder that the blocker
    // stood in for.
    EXPECT_TRUE(writer.Write("kept\n"));
    EXPECT_EQ(ReadFile(blocker / "tool.log"), "kept\n");
}

// A regular file where the log's folder should be: creating the log fails for every user, root
// included.
class UnwritableLogFolder : public RotatingFile {
  protected:
    void SetUp() override { WriteFile(blocker, "a file where the folder should be"); }

    fs::path blocker = folder.path() / "bin";
    fs::path primary = blocker / "tool.log";
    // Neither level exists at first, so the modes of the folders that the writer creates can be
    // checked one by one.
    fs::path state = folder.path() / "home" / "state";
    fs::path fallback = state / "orvella-solarwinds-setup" / "tool.log";
};

TEST_F(UnwritableLogFolder, LinesGoToTheFallbackInPrivateFoldersAndStayThere) {
    RotatingFileWriter writer(primary, {100, 28, 3}, fallback);
    EXPECT_TRUE(writer.Write("one\n"));
    EXPECT_EQ(writer.OpenedPath(), fallback);
    fs::remove(blocker);  // writable now, but the writer does not flip back and forth
    EXPECT_TRUE(writer.Write("two\n"));
    EXPECT_EQ(ReadFile(fallback), "one\ntwo\n");
    EXPECT_FALSE(fs::exists(primary));
    // Folders made for the fallback are private at every level, while those made for the main log
    // get 0744.
    EXPECT_EQ(modeOf(folder.path() / "home"), 0700u);
    EXPECT_EQ(modeOf(state), 0700u);
    EXPECT_EQ(modeOf(fallback.parent_path()), 0700u);
}

TEST_F(UnwritableLogFolder, AnEarlierFallbackFileIsAppendedToAndRotatedAtTheLimit) {
    fs::create_directories(fallback.parent_path());
    WriteFile(fallback, "earlier run\n");
    {
        // 12 bytes from before plus 4 make 16, below the limit of 20, so the first line is
        // appended.
        RotatingFileWriter writer(primary, {20, 28, 3}, fallback);
        EXPECT_TRUE(writer.Write("now\n"));
        EXPECT_EQ(ReadFile(fallback), "earlier run\nnow\n");
        EXPECT_TRUE(writer.Write("and later\n"));  // 26 bytes would pass 20
    }
    EXPECT_EQ(ReadFile(fallback), "and later\n");
    // The backup lies beside the fallback and is named after it, not after the main log.
    auto backups = backupsIn(fallback.parent_path(), fallback);
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(ReadFile(fallback.parent_path() / backups[0]), "earlier run\nnow\n");
}

TEST_F(UnwritableLogFolder, HangUpRotationMovesToTheFallback) {
    RotatingFileWriter writer(primary, {100, 28, 3}, fallback);
    // No line was written before, so Rotate itself has to find the main path unusable and open the
    // fallback.
    EXPECT_TRUE(writer.Rotate());
    EXPECT_EQ(writer.OpenedPath(), fallback);
    EXPECT_EQ(ReadFile(fallback), "");
}

TEST_F(UnwritableLogFolder, WithoutFallbackTheLineIsLost) {
    RotatingFileWriter writer(primary, {100, 28, 3});
    EXPECT_FALSE(writer.Write("lost\n"));
    // Still empty: a failed attempt does not count as an opened file.
    EXPECT_EQ(writer.OpenedPath(), fs::path());
}

// The program's limit, 500 megabytes of 1,048,576 bytes. Log files of that size are made sparse,
// so that no test writes half a gigabyte.
constexpr std::int64_t programLimit = 500LL * 1024 * 1024;

void resize(const fs::path& file, std::int64_t size) {
    // resize_file needs an existing file, so an empty one is created first.
    if (!fs::exists(file)) WriteFile(file, "");
    fs::resize_file(file, static_cast<std::uintmax_t>(size));
}

TEST_F(RotatingFile, AtTheProgramsLimitTheFileFillsToTheLastByteThenRotates) {
    // Leaves room for exactly 21 bytes. The 20-byte line and the single line feed fill them, and
    // the next 2 bytes cause the rotation.
    resize(log, programLimit - 21);
    {
        RotatingFileWriter writer(log, {programLimit, 28, 3});
        EXPECT_TRUE(writer.Write(std::string(19, 'a') + "\n"));  // to the limit minus one
        EXPECT_TRUE(backupsIn(folder.path(), log).empty());
        EXPECT_TRUE(writer.Write("\n"));  // exactly the limit
        EXPECT_TRUE(backupsIn(folder.path(), log).empty());
        EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(log)), programLimit);
        EXPECT_TRUE(writer.Write("b\n"));  // would pass it
    }
    EXPECT_EQ(ReadFile(log), "b\n");
    auto backups = backupsIn(folder.path(), log);
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(folder.path() / backups[0])), programLimit);
}

// Opening is stricter than writing on. An existing file is rotated when its size plus the line
// equals the limit, while a file already open may be filled to exactly the limit.
TEST_F(RotatingFile, AtTheProgramsLimitAnExistingFileIsRotatedOnlyWhenTheLineWouldReachIt) {
    struct Case {
        std::int64_t existing;
        bool rotated;
    };
    const std::string line(19, 'c');  // with its line feed, 20 bytes
    // With a line of 20 bytes the sums are limit - 10, limit - 1, limit and limit + 10. The change
    // lies between the second and the third.
    for (Case c : {Case{programLimit - 30, false}, Case{programLimit - 21, false},
                   Case{programLimit - 20, true}, Case{programLimit - 10, true}}) {
        TempFolder cell;
        fs::path file = cell.path() / "tool.log";
        resize(file, c.existing);
        {
            RotatingFileWriter writer(file, {programLimit, 28, 3});
            EXPECT_TRUE(writer.Write(line + "\n"));
        }
        EXPECT_EQ(backupsIn(cell.path(), file).size(), c.rotated ? 1u : 0u) << c.existing;
        // A new file holds the 20 bytes of the line and nothing else.
        EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(file)), c.rotated ? 20 : c.existing + 20)
            << c.existing;
    }
}

TEST_F(RotatingFile, PruningKeepsTheNewestBackupsAndDropsOldOnes) {
    // One reading of the clock for all names, so their distances are exact. The ages are hours,
    // far below 28 days, so the number of backups alone decides.
    auto now = std::chrono::system_clock::now();
    std::vector<fs::path> recent;
    for (int hours : {1, 2, 3, 4})
        recent.push_back(BackupPath(log, now - std::chrono::hours(hours)));
    for (const auto& backup : recent) WriteFile(backup, "b\n");
    // The fifth in age. With three kept, it must go together with the four-hour backup.
    fs::path gzipped = fs::path(BackupPath(log, now - 5h).string() + ".gz");
    WriteFile(gzipped, "gz");
    fs::path unrelated = folder.path() / "tool-notes.log";
    WriteFile(unrelated, "keep");
    // Its name is that of the oldest backup, so it would be removed first if pruning did not leave
    // folders alone.
    fs::path folderLikeBackup = BackupPath(log, now - 6h);
    fs::create_directory(folderLikeBackup);
    {
        RotatingFileWriter writer(log, {100, 28, 3});
        // No rotation happens here: opening the log for its first line is enough to start a
        // pruning run.
        EXPECT_TRUE(writer.Write("x\n"));
    }  // the writer finishes its pruning run before it is gone
    EXPECT_TRUE(fs::exists(recent[0]));
    EXPECT_TRUE(fs::exists(recent[1]));
    EXPECT_TRUE(fs::exists(recent[2]));
    EXPECT_FALSE(fs::exists(recent[3]));
    EXPECT_FALSE(fs::exists(gzipped));
    EXPECT_TRUE(fs::exists(unrelated));
    EXPECT_TRUE(fs::is_directory(folderLikeBackup));
}

TEST_F(RotatingFile, BackupsOlderThanTheMaximumAgeArePruned) {
    auto now = std::chrono::system_clock::now();
    fs::path young = BackupPath(log, now - std::chrono::hours(24 * 27));
    // One hour past 28 days. Two backups are below the limit of three, so age is the one reason to
    // remove it.
    fs::path old = BackupPath(log, now - std::chrono::hours(24 * 28 + 1));
    WriteFile(young, "y\n");
    WriteFile(old, "o\n");
    {
        RotatingFileWriter writer(log, {100, 28, 3});
        EXPECT_TRUE(writer.Write("x\n"));
    }
    EXPECT_TRUE(fs::exists(young));
    EXPECT_FALSE(fs::exists(old));
}

TEST_F(RotatingFile, RotationsInOneMillisecondKeepDistinctBackups) {
    WriteFile(log, "0\n");
    {
        // Keeps up to 10 backups, so that pruning cannot hide any of the five made here.
        RotatingFileWriter writer(log, {100, 28, 10});
        for (int i = 1; i <= 5; ++i) {
            EXPECT_TRUE(writer.Write(std::to_string(i) + "\n"));
            EXPECT_TRUE(writer.Rotate());
        }
    }
    // The rotations follow each other so fast that their times may be equal. If two shared a name,
    // one file would replace the other and fewer than five would remain.
    EXPECT_EQ(backupsIn(folder.path(), log).size(), 5u);
}

}  // namespace
}  // namespace orvella::logging
