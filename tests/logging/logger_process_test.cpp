// Logging as set up by InitLogger, each case in a child process: the set-up is process-wide (the
// sink, the signal mask, the hang-up watcher) and happens once per process.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "forked_process.h"
#include "logging/log.h"
#include "logging/rotating_file_writer.h"

namespace orvella::logging {
namespace {

namespace fs = std::filesystem;
using testing::ForkedProcess;
using testing::ListFolder;
using testing::ReadFile;
using testing::TempFolder;
using testing::WaitUntil;
using testing::WriteFile;

// Gives each test a folder of its own. The child configures the logger and logs; the parent then
// judges the files left in the folder, since the child's memory is out of its reach.
class InitializedLogger : public ::testing::Test {
  protected:
    // Sets just the name, version and path. The other fields keep the struct's defaults, and a
    // test changes those it is about before it calls InitLogger.
    OrvellaLogParameters params() const {
        OrvellaLogParameters p;
        p.AppName = "tool";
        p.AppVersion = "1.2.3";
        p.LogFilePath = log.string();
        return p;
    }

    std::vector<std::string> backups() const {
        std::vector<std::string> names;
        for (const auto& name : ListFolder(folder.path())) {
            // BackupTime yields a value for names that carry a backup's time stamp and nothing for
            // others, so tool.log itself is left out.
            if (BackupTime(log, name)) names.push_back(name);
        }
        return names;
    }

    TempFolder folder;
    fs::path log = folder.path() / "tool.log";
};

// Replaces the date and time of each entry by a fixed text.
std::string maskTimes(const std::string& text) {
    // The match starts at the bracket that closes the level tag, so dates inside a message stay.
    // "[  info ] 2024/05/06 12:13:07 x" becomes "[  info ] <time> x".
    static const std::regex time(R"(\] \d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");
    return std::regex_replace(text, time, "] <time> ");
}

TEST_F(InitializedLogger, WritesEachLevelToTheFileInTheLineFormat) {
    // The line of the Debugf call below, five lines further down. The statements after it must
    // stay on consecutive lines, because the expected text counts them as first + 1 to first + 6.
    const int first = __LINE__ + 5;
    ForkedProcess child([&] {
        OrvellaLogParameters p = params();
        p.Verbose = true;
        InitLogger(p);
        Debugf("Installing solarwinds integration...");
        Infof("Orvella SolarWinds integration installed");
        Errorf("%s", "Invalid credentials");
        // The file format differs from the composed line here: ActionID=42 is taken out of the
        // message and written as a field, ahead of filename.
        Infof("Action URI %s", "swis://h/Orion/Orion.Actions/ActionID=42");
        Errorf("Error Installing Orvella Integration:\r\n%s", "Invalid credentials");
        Infof("100% done");
        // A level the logger does not know is written as info, with its name kept in front of the
        // message as "notice: hello".
        LogFormat("notice", "hello");
    });
    ASSERT_TRUE(child.WaitReady());
    EXPECT_EQ(child.Finish(), 0);
    auto tail = [](int line) {
        return "  filename=logger_process_test.cpp  line=" + std::to_string(line) +
               "  orvella_app_name=tool  orvella_app_version=1.2.3\n";
    };
    EXPECT_EQ(maskTimes(ReadFile(log)),
              "[ debug ] <time> Installing solarwinds integration..." + tail(first) +
                  "[  info ] <time> Orvella SolarWinds integration installed" + tail(first + 1) +
                  "[ error ] <time> Invalid credentials" + tail(first + 2) +
                  "[  info ] <time> Action URI swis://h/Orion/Orion.Actions/  ActionID=42" +
                  tail(first + 3) +
                  "[ error ] <time> Error Installing Orvella Integration:\r\nInvalid credentials" +
                  tail(first + 4) + "[  info ] <time> 100% done" + tail(first + 5) +
                  "[  info ] <time> notice: hello" + tail(first + 6));
}

// The debug lines are dropped, and since the log file is created by the first line written, not
// even an empty file appears.
TEST_F(InitializedLogger, DebugLinesWithoutVerboseCreateNoFile) {
    ForkedProcess child([&] {
        InitLogger(params());
        Debugf("Running root command");
        Debugf("Nothing else to do");
    });
    ASSERT_TRUE(child.WaitReady());
    EXPECT_EQ(child.Finish(), 0);
    EXPECT_TRUE(ListFolder(folder.path()).empty());
}

TEST_F(InitializedLogger, DebugSendsEveryLevelToStandardErrorAndNoFile) {
    fs::path errors = folder.path() / "stderr";
    ForkedProcess child([&] {
        // Done in the child and before InitLogger, so the parent keeps its own standard error. The
        // target is a regular file, and the tags are expected without colour codes.
        int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, STDERR_FILENO);
        OrvellaLogParameters p = params();
        p.Debug = true;
        InitLogger(p);
        Debugf("shown a=b");
        Infof("shown too");
    });
    ASSERT_TRUE(child.WaitReady());
    EXPECT_EQ(child.Finish(), 0);
    EXPECT_FALSE(fs::exists(log));
    std::string written = maskTimes(ReadFile(errors));
    EXPECT_TRUE(written.starts_with("[ debug ] <time> shown  a=b  filename=")) << written;
    // The leading line feed proves that this entry starts a line of its own, after the debug
    // entry.
    EXPECT_NE(written.find("\n[  info ] <time> shown too  filename="), std::string::npos);
}

TEST_F(InitializedLogger, HangUpSignalsRotateAndTheFourthPrunesTheOldest) {
    WriteFile(log, "before start\n");
    ForkedProcess child([&] { InitLogger(params()); });  // nothing logged: the file is not open
    ASSERT_TRUE(child.WaitReady());
    std::vector<std::string> seen;
    for (std::size_t signals = 1; signals <= 3; ++signals) {
        ASSERT_EQ(::kill(child.pid(), SIGHUP), 0);
        // Each rotation must show before the next signal is sent: a SIGHUP that arrives while
        // another is pending merges with it, and a rotation would be missing.
        ASSERT_TRUE(WaitUntil([&] { return backups().size() == signals; })) << signals;
        // Backup names have millisecond resolution. The pause gives the next backup a later time,
        // so that sorting by name is sorting by age.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    seen = backups();  // sorted by name, which is by time
    EXPECT_EQ(ReadFile(folder.path() / seen[0]), "before start\n");
    ASSERT_EQ(::kill(child.pid(), SIGHUP), 0);
    // The count is three before and after the fourth signal, so it proves nothing alone. The names
    // do: seen[0] is gone, the other two have moved up and a new one is last. Polled, as the child
    // works on its own time.
    EXPECT_TRUE(WaitUntil([&] {
        auto now = backups();
        return now.size() == 3 && now[0] == seen[1] && now[1] == seen[2] && now[2] != seen[2];
    })) << ::testing::PrintToString(backups());
    EXPECT_EQ(ReadFile(log), "");
    EXPECT_EQ(child.Finish(), 0);  // the signals did not end the process
}

TEST_F(InitializedLogger, DefaultParametersRotateAtFiveHundredMegabytesOf1048576Bytes) {
    constexpr std::int64_t limit = 500LL * 1024 * 1024;
    struct Case {
        std::int64_t existing;
        bool rotated;
    };
    // The line logged is about 130 bytes: it fits 200 bytes below the limit and not 10 bytes
    // below it. Megabytes of 1,000,000 bytes would rotate both, 500 gigabytes neither.
    for (Case c : {Case{limit - 200, false}, Case{limit - 10, true}}) {
        // A fresh folder for each case, so that the files of the first do not count in the second.
        TempFolder cell;
        fs::path file = cell.path() / "tool.log";
        WriteFile(file, "");
        fs::resize_file(file, static_cast<std::uintmax_t>(c.existing));  // sparse
        ForkedProcess child([&] {
            OrvellaLogParameters p = GetDefaultLogParams(false, false);
            p.LogFilePath = file.string();
            // Without a fallback the line can go nowhere but to the file in this folder.
            p.FallbackLogFilePath.clear();
            InitLogger(p);
            Infof("one line");
        });
        ASSERT_TRUE(child.WaitReady());
        EXPECT_EQ(child.Finish(), 0);
        std::vector<std::string> names = ListFolder(cell.path());
        auto size = static_cast<std::int64_t>(fs::file_size(file));
        if (c.rotated) {
            // Must hold before names[1] is read below.
            ASSERT_EQ(names.size(), 2u) << c.existing;
            EXPECT_LT(size, 200);
            EXPECT_NE(ReadFile(file).find(" one line  filename="), std::string::npos);
            std::string backup = names[0] == "tool.log" ? names[1] : names[0];
            // The size is unchanged, so the line went to the new file alone and not to the old one
            // first.
            EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(cell.path() / backup)), c.existing);
        } else {
            EXPECT_EQ(names, std::vector<std::string>{"tool.log"}) << c.existing;
            // Shows that the line is longer than 10 bytes, which the other case relies on to pass
            // the limit. The next check shows that it fits into 200.
            EXPECT_GT(size, c.existing + 10);
            EXPECT_LT(size, limit);
        }
    }
}

TEST_F(InitializedLogger, LogFilePathNamesTheFileInUseOnceALineHasOpenedIt) {
    fs::path blocker = folder.path() / "bin";
    WriteFile(blocker, "a file where the folder should be");
    fs::path fallback = folder.path() / "state" / "tool.log";
    fs::path report = folder.path() / "report";
    ForkedProcess child([&] {
        OrvellaLogParameters p = params();
        p.LogFilePath = (blocker / "tool.log").string();
        p.FallbackLogFilePath = fallback.string();
        InitLogger(p);
        // Empty although a path is configured: no line has opened a file yet, so it is still open
        // which of the two will be used.
        std::string before = LogFilePath();
        Infof("first line");
        // The child hands its result over in a file, because its variables are not shared with the
        // parent.
        WriteFile(report, "before=" + before + " after=" + LogFilePath());
    });
    ASSERT_TRUE(child.WaitReady());
    EXPECT_EQ(child.Finish(), 0);
    EXPECT_EQ(ReadFile(report), "before= after=" + fallback.string());
    EXPECT_NE(ReadFile(fallback).find(" first line  filename="), std::string::npos);
}

TEST_F(InitializedLogger, ConcurrentLinesSurviveRotationsWhole) {
    constexpr int threads = 8;
    constexpr int linesPerThread = 2500;
    ForkedProcess child([&] {
        OrvellaLogParameters p = params();
        // 20,000 lines of more than 200 bytes are over 4,000,000 bytes. At 1,048,576 bytes a file
        // they need at least four files, whatever the signals do.
        p.MaxLogFileSize = 1;  // about three rotations by size
        // Far above the 20 signals plus the rotations by size, so pruning removes no backup whose
        // lines are counted below.
        p.MaxLogFileBackups = 1000;
        InitLogger(p);
        std::atomic<bool> done{false};
        // Signals its own process every 10 milliseconds, so that rotations by hang-up fall between
        // the workers' writes and the rotations by size.
        std::thread hangUps([&] {
            for (int i = 0; i < 20 && !done; ++i) {
                ::kill(::getpid(), SIGHUP);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([t] {
                std::string padding(80, 'p');
                for (int i = 0; i < linesPerThread; ++i) {
                    Infof("worker=%d seq=%d %s", t, i, padding.c_str());
                }
            });
        }
        // The workers end first, then the flag cuts the signal loop short. Both joins must happen
        // before this block ends, as the signal thread uses done by reference.
        for (auto& worker : workers) worker.join();
        done = true;
        hangUps.join();
    });
    // Allows more time than the default, as the child has 20,000 lines to write.
    ASSERT_TRUE(child.WaitReady(std::chrono::seconds(90)));
    ASSERT_EQ(child.Finish(), 0);

    // The worker and seq pairs leave the message and join the sorted fields, seq before worker.
    // The two spaces that followed them stay, hence three spaces before the padding.
    static const std::regex entry(
        R"(\[  info \] \d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}   p{80}  filename=logger_process_test\.cpp  line=\d+  orvella_app_name=tool  orvella_app_version=1\.2\.3  seq=(\d+)  worker=(\d+))");
    std::set<std::pair<int, int>> logged;
    std::size_t files = 0;
    for (const auto& name : ListFolder(folder.path())) {
        ++files;
        std::istringstream lines(ReadFile(folder.path() / name));
        for (std::string line; std::getline(lines, line);) {
            std::smatch match;
            // regex_match needs the whole line to fit, so a cut line and two lines run together
            // both fail.
            ASSERT_TRUE(std::regex_match(line, match, entry))
                << "torn line in " << name << ": " << line;
            // The worker and its sequence number identify a line. The insertion reports false for
            // a pair already seen, that is, for a line written twice.
            bool fresh = logged.emplace(std::stoi(match[2]), std::stoi(match[1])).second;
            EXPECT_TRUE(fresh) << line;
        }
    }
    // All pairs are distinct, so reaching 20,000 means that no line was lost in a rotation.
    EXPECT_EQ(logged.size(), static_cast<std::size_t>(threads * linesPerThread));
    EXPECT_GE(files, 4u);  // the log file and at least three backups
}

}  // namespace
}  // namespace orvella::logging
