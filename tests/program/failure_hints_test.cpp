// After a failed run the program says on standard error where to look: the log file it actually
// wrote (beside it, or in the user's state folder when its own folder is not writable), and
// nothing of the kind when the log goes to standard error itself.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program_under_test.h"
#include "support/files.h"
#include "support/pty_process.h"

namespace orvella {
namespace {

namespace fs = std::filesystem;
using testing::PtyOptions;
using testing::PtyProcess;

// Nothing listens there: the workflow fails at once.
const std::vector<std::string> kUninstallNowhere = {
    "uninstall", "-d", "https://127.0.0.1:1", "-u", "admin", "-p", "pw"};
const std::string kFailure =
    "Error Uninstalling Orvella Integration:\r\nCannot reach SolarWinds server (during action "
    "fetch)";

PtyOptions environment(std::vector<std::string> env = {}) {
    return {.env = std::move(env),
            .unsetEnv = {"HTTP_PROXY", "HTTPS_PROXY", "http_proxy", "https_proxy", "XDG_STATE_HOME",
                         "ORVELLA_SW_CA_CERT", "ORVELLA_SW_TIMEOUT"},
            .separateStderr = true,
            .watchdog = kLimit};
}

// The program copied into a folder of its own as "tool.bin", so that its log is found by name.
class FailedRun : public ::testing::Test {
  protected:
    static constexpr uid_t kNobody = 65534;

    void SetUp() override {
        fs::permissions(folder_.path(), fs::perms(0755));  // others may pass through
        fs::create_directories(bin_);
        fs::copy_file(kProgram, program_);
        fs::permissions(program_, fs::perms(0755));
        fs::create_directories(home_);
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(home_.c_str(), kNobody, kNobody), 0);
        }
    }

    // Runs the copy; as the user `nobody` when the test runs as root, whom folder permissions
    // would not stop.
    void run(std::vector<std::string> args, std::vector<std::string> env, bool unprivileged) {
        std::string executable = program_.string();
        if (unprivileged && ::geteuid() == 0) {
            const std::string id = std::to_string(kNobody);
            args.insert(args.begin(),
                        {"--reuid=" + id, "--regid=" + id, "--clear-groups", program_.string()});
            executable = "/usr/bin/setpriv";
        }
        env.push_back("HOME=" + home_.string());
        PtyProcess p(executable, args, environment(env));
        EXPECT_TRUE(p.Wait(kLimit).Exited(1)) << p.Output() << p.Stderr();
        output_ = p.Output();
        errors_ = p.Stderr();
    }

    testing::TempFolder folder_;
    fs::path bin_ = folder_.path() / "bin";
    fs::path program_ = bin_ / "tool.bin";
    fs::path home_ = folder_.path() / "home";
    std::string output_;
    std::string errors_;
};

TEST_F(FailedRun, NamesTheLogFileBesideTheProgram) {
    run(kUninstallNowhere, {}, false);
    EXPECT_TRUE(output_.ends_with(kFailure)) << output_;
    fs::path log = bin_ / "tool.log";
    EXPECT_TRUE(errors_.ends_with("Details are in the log file " + log.string() + "\n")) << errors_;
    EXPECT_NE(testing::ReadFile(log).find("Error Uninstalling Orvella Integration"),
              std::string::npos);
}

TEST_F(FailedRun, NamesTheLogFileInTheStateFolderWhenTheProgramsFolderIsNotWritable) {
    fs::permissions(bin_, fs::perms(0555));
    fs::path state = home_ / "state";
    run(kUninstallNowhere, {"XDG_STATE_HOME=" + state.string()}, true);
    EXPECT_TRUE(output_.ends_with(kFailure)) << output_;
    fs::path log = state / "orvella-solarwinds-setup" / "tool.log";
    EXPECT_TRUE(errors_.ends_with("Details are in the log file " + log.string() + "\n")) << errors_;
    EXPECT_NE(testing::ReadFile(log).find("Error Uninstalling Orvella Integration"),
              std::string::npos);
    EXPECT_EQ(testing::ListFolder(bin_), std::vector<std::string>{"tool.bin"});
}

TEST_F(FailedRun, NamesNoLogFileWhenTheLogGoesToStandardError) {
    std::vector<std::string> args = kUninstallNowhere;
    args.push_back("--debug");
    run(args, {}, false);
    EXPECT_TRUE(output_.ends_with(kFailure)) << output_;
    EXPECT_EQ(errors_.find("log file"), std::string::npos) << errors_;
    EXPECT_FALSE(fs::exists(bin_ / "tool.log"));
}

}  // namespace
}  // namespace orvella
