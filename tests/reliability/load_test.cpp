// An install against a server with 20,000 alert definitions at the default parallelism: every
// assignment made exactly once, the request bound kept, memory and descriptors bounded, and a
// second install that creates nothing. The figures are printed and recorded as test properties.
#include <dirent.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "reliability/reliability_support.h"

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

TEST(Load, TwentyThousandAlertDefinitionsInstallOnceWithinBounds) {
    testing::SwisServerOptions serverOptions;
    serverOptions.alerts = kAlerts;
    testing::SwisServerProcess server(serverOptions);
    InstallValues values = ValuesFor(server);
    std::vector<std::string> args = InstallArgs(values);
    args.insert(args.end(), {"--sw_ca_cert", server.caCertFile()});

    testing::PtyOptions options;
    options.unsetEnv = {"HTTP_PROXY",        "HTTPS_PROXY",         "http_proxy",
                        "https_proxy",       "ORVELLA_SW_PARALLEL", "ORVELLA_SW_TIMEOUT",
                        "ORVELLA_SW_CA_CERT"};
    options.watchdog = std::chrono::minutes(20);
    auto start = std::chrono::steady_clock::now();
    testing::PtyProcess process(kProgram, args, options);
    Sampler sampler(process.Pid());
    testing::ExitResult end = process.Wait(std::chrono::minutes(19));
    sampler.stop();
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    ASSERT_TRUE(end.Exited(0)) << process.Output();
    EXPECT_TRUE(process.Output().ends_with("Orvella SolarWinds integration installed\r\n"));
    json counters = server.counters();
    json state = server.state();
    EXPECT_EQ(state["alerts"].size(), static_cast<std::size_t>(kAlerts));
    EXPECT_EQ(InstallProblems(state), "");
    EXPECT_EQ(counters["requests"], 1 + 2 * (1 + 1 + 6 + 1) + 2 * kAlerts) << counters.dump();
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
    std::printf("Load figures: %s\n", figures.c_str());
    RecordProperty("figures", figures);

    // A second install finds everything in place and creates nothing.
    server.clearRequests();
    ProgramRun again = RunProgram(args, {}, std::chrono::minutes(5));
    ASSERT_TRUE(again.end.Exited(0)) << again.output;
    json requests = server.requests();
    for (const auto& request : requests) {
        EXPECT_NE(request["method"], "POST") << request["target"];
        EXPECT_NE(request["method"], "DELETE") << request["target"];
    }
    EXPECT_EQ(requests.size(), 1u + 2 * 3) << "one alert query; per action its lookup, its "
                                              "property list and its assignment list";
    EXPECT_EQ(InstallProblems(server.state()), "");
}

}  // namespace
}  // namespace orvella::reliability
