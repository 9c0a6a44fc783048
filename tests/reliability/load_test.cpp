// An install against a server with 20,000 alert definitions at the default parallelism: every
// assignment made exactly once, the request bound kept, memory and descriptors bounded, and a
// second install that creates nothing. Meanwhile the program logs every task with --verbose and is
// sent a hang-up signal every 100 ms: every rotated backup is caught as it appears, and together
// with the log file they hold each expected line once, whole. The figures are printed and recorded
// as test properties.
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "reliability/reliability_support.h"
#include "support/files.h"
#include "support/pty_process.h"

namespace orvella::reliability {
namespace {

using nlohmann::json;

constexpr int kAlerts = 20000;
constexpr long long kDefaultParallelism = 32;
// Bounds that hold whatever the number of alert definitions: memory far below one buffer per
// definition and request, and per transfer slot its connection and the two sockets with which
// libcurl wakes a waiting transfer, plus the terminal, the standard streams and the log.
constexpr long long kMemoryBoundKb = 256 * 1024;
constexpr long long kDescriptorBound = 3 * kDefaultParallelism + 16;

long long peakMemoryKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) return std::stoll(line.substr(6));
    }
    return 0;
}

long long openDescriptors(pid_t pid) {
    std::string path = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return 0;
    long long count = 0;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(dir);
    return count;
}

// Samples a running program's peak memory and open descriptors until stopped.
class Sampler {
  public:
    explicit Sampler(pid_t pid)
        : thread_([this, pid] {
              while (!stop_) {
                  peakKb_ = std::max(peakKb_.load(), peakMemoryKb(pid));
                  descriptors_ = std::max(descriptors_.load(), openDescriptors(pid));
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          }) {}
    ~Sampler() { stop(); }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    long long peakKb() const { return peakKb_; }
    long long descriptors() const { return descriptors_; }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<long long> peakKb_{0};
    std::atomic<long long> descriptors_{0};
    std::thread thread_;
};

namespace fs = std::filesystem;

// The program's default log limits: backups kept.
constexpr std::size_t kBackupsKept = 3;

// Sends SIGHUP to a process every `period` until stopped. The process is addressed through a
// descriptor of its own, so a signal can never reach another process that reuses its number.
class HangUpSender {
  public:
    HangUpSender(pid_t pid, std::chrono::milliseconds period)
        : pidfd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))), thread_([this, period] {
              while (!stop_) {
                  if (::syscall(SYS_pidfd_send_signal, pidfd_, SIGHUP, nullptr, 0) == 0) ++sent_;
                  std::this_thread::sleep_for(period);
              }
          }) {}
    ~HangUpSender() {
        stop();
        if (pidfd_ >= 0) ::close(pidfd_);
    }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    bool valid() const { return pidfd_ >= 0; }
    int sent() const { return sent_; }

  private:
    int pidfd_;
    std::atomic<bool> stop_{false};
    std::atomic<int> sent_{0};
    std::thread thread_;
};

// Keeps every file renamed into `folder` whose name matches `pattern` by hard-linking it into
// `keep` the moment it appears, before pruning can remove it; records the names in order.
class BackupCollector {
  public:
    BackupCollector(fs::path folder, fs::path keep, std::regex pattern)
        : folder_(std::move(folder)),
          keep_(std::move(keep)),
          pattern_(std::move(pattern)),
          inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (inotify_ >= 0) ::inotify_add_watch(inotify_, folder_.c_str(), IN_MOVED_TO);
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd ready{inotify_, POLLIN, 0};
                if (::poll(&ready, 1, 20) > 0) drain();
            }
            drain();
        });
    }
    ~BackupCollector() {
        stop();
        if (inotify_ >= 0) ::close(inotify_);
    }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    bool valid() const { return inotify_ >= 0; }
    std::vector<std::string> caught() const {
        std::lock_guard lock(mutex_);
        return caught_;
    }
    std::vector<std::string> missed() const {
        std::lock_guard lock(mutex_);
        return missed_;
    }
    std::vector<std::string> strayNames() const {
        std::lock_guard lock(mutex_);
        return stray_;
    }

  private:
    void drain() {
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            ssize_t length = ::read(inotify_, buffer, sizeof buffer);
            if (length <= 0) return;
            for (char* at = buffer; at < buffer + length;) {
                auto* event = reinterpret_cast<inotify_event*>(at);
                at += sizeof(inotify_event) + event->len;
                if (event->len == 0) continue;
                std::string name(event->name);
                std::lock_guard lock(mutex_);
                if (!std::regex_match(name, pattern_)) {
                    stray_.push_back(name);
                } else if (::link((folder_ / name).c_str(), (keep_ / name).c_str()) == 0) {
                    caught_.push_back(name);
                } else {
                    missed_.push_back(name);
                }
            }
        }
    }

    fs::path folder_;
    fs::path keep_;
    std::regex pattern_;
    int inotify_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> caught_;
    std::vector<std::string> missed_;
    std::vector<std::string> stray_;
    std::thread thread_;
};

TEST(Load, TwentyThousandAlertDefinitionsInstallOnceWithinBounds) {
    testing::SwisServerOptions serverOptions;
    serverOptions.alerts = kAlerts;
    testing::SwisServerProcess server(serverOptions);
    InstallValues values = ValuesFor(server);
    std::vector<std::string> args = InstallArgs(values);
    args.insert(args.end(), {"--sw_ca_cert", server.caCertFile()});

    // The program runs from a folder of its own, where it writes its log beside itself.
    testing::TempFolder scratch;
    const fs::path folder = scratch.path() / "program";
    const fs::path kept = scratch.path() / "kept";
    fs::create_directories(folder);
    fs::create_directories(kept);
    const fs::path program = folder / "orvella-solarwinds-setup";
    fs::copy_file(kProgram, program);
    const fs::path logFile = folder / "orvella-solarwinds-setup.log";
    const std::regex backupName(
        R"(orvella-solarwinds-setup-\d{4}-\d{2}-\d{2}T\d{2}-\d{2}-\d{2}\.\d{3}\.log)");
    args.push_back("--verbose");

    testing::PtyOptions options;
    options.unsetEnv = {"HTTP_PROXY",        "HTTPS_PROXY",         "http_proxy",
                        "https_proxy",       "ORVELLA_SW_PARALLEL", "ORVELLA_SW_TIMEOUT",
                        "ORVELLA_SW_CA_CERT"};
    options.watchdog = std::chrono::minutes(20);
    options.separateStderr = true;  // the terminal shows standard output alone
    BackupCollector collector(folder, kept, backupName);
    ASSERT_TRUE(collector.valid());
    auto start = std::chrono::steady_clock::now();
    testing::PtyProcess process(program.string(), args, options);
    Sampler sampler(process.Pid());
    // Hang-ups start once logging is set up (its first line is written): before that, like any
    // program, it would end on the signal.
    for (int i = 0; i < 2000 && !fs::exists(logFile); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(fs::exists(logFile)) << process.Output();
    HangUpSender hangUps(process.Pid(), std::chrono::milliseconds(100));
    ASSERT_TRUE(hangUps.valid());
    testing::ExitResult end = process.Wait(std::chrono::minutes(19));
    hangUps.stop();
    sampler.stop();
    collector.stop();
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    ASSERT_TRUE(end.Exited(0)) << process.Output();
    EXPECT_TRUE(process.Output().ends_with("Orvella SolarWinds integration installed\r\n"));
    json counters = server.counters();
    json state = server.state();
    EXPECT_EQ(state["alerts"].size(), static_cast<std::size_t>(kAlerts));
    EXPECT_EQ(InstallProblems(state), "");
    // Per action: lookup, creation, six properties, lookup again, properties read back, the
    // assignment query and, after the assignments, the same read back; then the look after
    // writing: lookup, properties and assignments.
    EXPECT_EQ(counters["requests"], 1 + 2 * (1 + 1 + 6 + 1 + 1 + 1 + 1 + 3) + 2 * kAlerts)
        << counters.dump();
    EXPECT_LE(counters["peak_in_flight"].get<long long>(), kDefaultParallelism);
    EXPECT_LE(counters["connections_opened"].get<long long>(), kDefaultParallelism);
    EXPECT_GT(sampler.peakKb(), 0);
    EXPECT_LE(sampler.peakKb(), kMemoryBoundKb);
    EXPECT_LE(sampler.descriptors(), kDescriptorBound);

    std::string figures = "alert definitions " + std::to_string(kAlerts) + ", install " +
                          std::to_string(seconds) + " s, requests " + counters["requests"].dump() +
                          ", peak in flight " + counters["peak_in_flight"].dump() +
                          ", connections opened " + counters["connections_opened"].dump() +
                          ", peak memory (VmHWM) " + std::to_string(sampler.peakKb()) +
                          " kB, most open descriptors " + std::to_string(sampler.descriptors());

    // Backups: named as rotation names them, in the order of rotation, and each caught before
    // any pruning. Which are kept is checked after the second install below.
    std::vector<std::string> caught = collector.caught();
    EXPECT_EQ(collector.missed(), std::vector<std::string>{}) << "backups pruned too early";
    EXPECT_EQ(collector.strayNames(), std::vector<std::string>{}) << "unexpected file names";
    EXPECT_GE(caught.size(), kBackupsKept + 2) << "hang-ups sent: " << hangUps.sent();
    EXPECT_LE(caught.size(), static_cast<std::size_t>(hangUps.sent()));
    EXPECT_TRUE(std::ranges::is_sorted(caught)) << "backup names follow the time of rotation";

    // Lines: every file ends with a whole line, every line is a whole log line, the assignment
    // lines are exactly the assignments on the server, once each, and the other lines are those
    // of any verbose install, once each.
    const std::regex wholeLine(
        R"(\[ (?:debug| info) \] \d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} ([^\n]*)  filename=[\w.]+  line=\d+  )"
        R"(orvella_app_name=orvella-solarwinds-setup  orvella_app_version=)" ORVELLA_VERSION);
    const std::regex assignmentLine(R"(Create action assignment (\d+) => (\d+)\.\.\.)");
    std::vector<fs::path> logFiles;
    for (const std::string& name : caught) logFiles.push_back(kept / name);
    logFiles.push_back(logFile);
    std::map<std::string, int> others;
    std::multiset<std::pair<long long, long long>> logged;
    std::size_t lines = 0;
    std::size_t torn = 0;
    for (const fs::path& file : logFiles) {
        std::string text = testing::ReadFile(file);
        if (!text.empty() && !text.ends_with("\n")) ++torn;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            ++lines;
            std::smatch whole;
            if (!std::regex_match(line, whole, wholeLine)) {
                if (++torn <= 5) ADD_FAILURE() << file.filename() << ": " << line;
                continue;
            }
            std::string message = whole[1];
            std::smatch pair;
            if (std::regex_match(message, pair, assignmentLine)) {
                logged.emplace(std::stoll(pair[1]), std::stoll(pair[2]));
            } else {
                ++others[message.substr(0, message.find(':'))];
            }
        }
    }
    EXPECT_EQ(torn, 0u);
    std::multiset<std::pair<long long, long long>> assigned;
    for (const json& row : state["assignments"]) {
        assigned.emplace(row["ActionID"].get<long long>(), row["ParentID"].get<long long>());
    }
    EXPECT_EQ(logged.size(), static_cast<std::size_t>(2 * kAlerts));
    EXPECT_TRUE(logged == assigned) << "every assignment logged once";
    const std::map<std::string, int> expectedOthers = {
        {"Inside root PersistentPreRun, logging initialized", 1},
        {"Ensuring arguments", 1},
        {"Ensuring args", 1},
        {"skipping 'help'", 1},
        {"skipping 'proxy' - not mandatory", 1},
        {"skipping 'verbose'", 1},
        {"Ensuring args complete", 1},
        {"Installing Orvella SolarWinds integration...", 1},
        {"Orvella SolarWinds integration installed", 1},
        {"Summary", 1},
        {"To send a test alert through the installed actions", 1},
        {"Installing solarwinds integration...", 1},
        {"Creating action 'Send to Orvella - Trigger'...", 1},
        {"Creating action 'Send to Orvella - Reset'...", 1},
        {"Trigger Action ID", 1},
        {"Reset Action ID", 1}};
    EXPECT_EQ(others, expectedOthers);
    figures += ", log lines " + std::to_string(lines) + ", hang-ups sent " +
               std::to_string(hangUps.sent()) + ", backups caught " + std::to_string(caught.size());

    // A second install finds everything in place and creates nothing.
    server.clearRequests();
    ProgramRun again = RunProgram(args, {}, std::chrono::minutes(5), program.string());
    ASSERT_TRUE(again.end.Exited(0)) << again.output;
    json requests = server.requests();
    for (const auto& request : requests) {
        EXPECT_NE(request["method"], "POST") << request["target"];
        EXPECT_NE(request["method"], "DELETE") << request["target"];
    }
    EXPECT_EQ(requests.size(), 1u + 2 * 6)
        << "one alert query; per action its lookup, its property list and its assignment list, "
           "before writing and in the look after";
    EXPECT_EQ(InstallProblems(server.state()), "");

    // Pruning runs in the background after each rotation, so the first run's exit may have cut
    // the last one short; the second run prunes when it opens the log, and runs its requests
    // meanwhile. Left are exactly the newest backups, as many as the limit keeps.
    std::vector<std::string> left;
    for (const std::string& name : testing::ListFolder(folder)) {
        if (std::regex_match(name, backupName)) left.push_back(name);
    }
    ASSERT_GE(caught.size(), kBackupsKept);
    EXPECT_EQ(left, std::vector<std::string>(caught.end() - kBackupsKept, caught.end()))
        << "the newest backups are the ones kept";
    figures += ", backups left " + std::to_string(left.size());

    std::printf("Load figures: %s\n", figures.c_str());
    RecordProperty("figures", figures);
}

// One assignment request in a hundred fails transiently at 20,000 alert definitions: half answer
// 503, half are carried out and then lose their connection before the answer (so the request sent
// again creates a second assignment), and a few answer too late for the time limit. One run with
// the default retries still ends installed, with every assignment exactly once.
TEST(Load, OnePercentTransientFailuresAmongTwentyThousandStillInstallEverythingOnce) {
    testing::SwisServerOptions serverOptions;
    serverOptions.alerts = kAlerts;
    testing::SwisServerProcess server(serverOptions);
    const json rules = json::array({
        {{"op", "create:Orion.ActionsAssignments"}, {"status", 503}, {"rate", 0.005}, {"seed", 1}},
        {{"op", "create:Orion.ActionsAssignments"},
         {"drop_after_processing", true},
         {"rate", 0.005},
         {"seed", 2}},
        {{"op", "create:Orion.ActionsAssignments"},
         {"delay_ms", 6000},
         {"rate", 0.0002},
         {"seed", 3}},
    });
    for (const json& rule : rules) server.addFault(rule);
    std::vector<std::string> args = InstallArgs(ValuesFor(server));
    args.insert(args.end(), {"--sw_ca_cert", server.caCertFile()});

    auto start = std::chrono::steady_clock::now();
    ProgramRun run = RunProgram(args, {"ORVELLA_SW_TIMEOUT=3"}, std::chrono::minutes(20));
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    ASSERT_TRUE(run.end.Exited(0)) << run.output << run.errors;
    EXPECT_TRUE(run.output.ends_with("Orvella SolarWinds integration installed\r\n"));
    EXPECT_EQ(InstallProblems(server.state()), "");
    json faults = server.faults();
    std::string figures = "alert definitions " + std::to_string(kAlerts);
    for (std::size_t i = 0; i < faults.size(); ++i) {
        EXPECT_GT(faults[i]["applied"].get<long long>(), 0) << faults[i].dump();
        figures += ", rule " + std::to_string(i + 1) + " applied " + faults[i]["applied"].dump();
    }
    figures += ", requests " + server.counters()["requests"].dump() + ", install " +
               std::to_string(seconds) + " s";
    std::printf("Transient-fault figures: %s\n", figures.c_str());
    RecordProperty("figures", figures);
}

}  // namespace
}  // namespace orvella::reliability
