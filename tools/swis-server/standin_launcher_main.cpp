// standin-launcher: runs a command (a test program under wine, typically) and starts the stand-in
// servers it asks for on this machine. A Windows test program under wine cannot start a Linux
// program itself, so it asks here, over plain HTTP on loopback:
//
//   POST /start {"program":"swis-server"|"orvella-endpoint","args":[...]}
//        -> {"id":N,"url":"https://127.0.0.1:P","dir":"/tmp/..."}
//        The server starts with `args` (each "{dir}" in them replaced by a fresh folder of its own,
//        removed when it stops) and --exit-with-parent; the answer comes once it listens.
//   POST /stop {"id":N} -> {"status":S}   (SIGTERM, SIGKILL after 15 s; S is -1 unless it exited)
//
// The command gets the launcher's address in ORVELLA_TEST_LAUNCHER ("http://127.0.0.1:P"). When
// it ends, every server still running is stopped and the launcher exits with the command's status
// (128 + signal when a signal ended it).
//
//   standin-launcher COMMAND [ARGS...]
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "swis-server/child_process.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace swis = orvella::swis;
using nlohmann::json;

class Launcher {
  public:
    explicit Launcher(fs::path toolFolder) : toolFolder_(std::move(toolFolder)) {}

    json Start(const json& request) {
        const std::string program = request.at("program").get<std::string>();
        if (program != "swis-server" && program != "orvella-endpoint")
            throw std::runtime_error("only swis-server and orvella-endpoint are started here");
        char folderTemplate[] = "/tmp/standin-XXXXXX";
        if (mkdtemp(folderTemplate) == nullptr) throw std::runtime_error("mkdtemp failed");
        const std::string dir = folderTemplate;
        std::vector<std::string> args = {(toolFolder_ / program).string(), "--exit-with-parent"};
        for (std::string arg : request.value("args", json::array())) {
            for (auto at = arg.find("{dir}"); at != std::string::npos; at = arg.find("{dir}"))
                arg.replace(at, 5, dir);
            args.push_back(std::move(arg));
        }
        auto [pid, out] = swis::SpawnWithOutputPipe(args);
        std::string url;
        try {
            url = swis::AwaitListening(out, program);
        } catch (...) {
            close(out);
            swis::StopChild(pid);
            fs::remove_all(dir);
            throw;
        }
        // The server's later output is not read; the pipe stays open so that it never fails to
        // write.
        std::lock_guard lock(mutex_);
        started_[pid] = {dir, out};
        return {{"id", pid}, {"url", url}, {"dir", dir}};
    }

    json Stop(const json& request) {
        const pid_t pid = request.at("id").get<pid_t>();
        Entry entry;
        {
            std::lock_guard lock(mutex_);
            auto found = started_.find(pid);
            if (found == started_.end()) throw std::runtime_error("no server with that id");
            entry = found->second;
            started_.erase(found);
        }
        return {{"status", finish(pid, entry)}};
    }

    void StopAll() {
        std::map<pid_t, Entry> left;
        {
            std::lock_guard lock(mutex_);
            left.swap(started_);
        }
        for (const auto& [pid, entry] : left) finish(pid, entry);
    }

  private:
    struct Entry {
        std::string dir;
        int out = -1;
    };
    static int finish(pid_t pid, const Entry& entry) {
        int status = swis::StopChild(pid);
        close(entry.out);
        std::error_code ignored;
        fs::remove_all(entry.dir, ignored);
        return status;
    }

    fs::path toolFolder_;
    std::mutex mutex_;
    std::map<pid_t, Entry> started_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: standin-launcher COMMAND [ARGS...]\n";
        return 2;
    }
    // Stop signals are taken by a thread of their own, which passes them to the command.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    Launcher launcher(fs::canonical("/proc/self/exe").parent_path());
    httplib::Server server;
    auto answer = [](httplib::Response& response, auto&& work) {
        try {
            response.set_content(work().dump(), "application/json");
        } catch (const std::exception& error) {
            response.status = 500;
            response.set_content(json{{"error", error.what()}}.dump(), "application/json");
        }
    };
    server.Post("/start", [&](const httplib::Request& request, httplib::Response& response) {
        answer(response, [&] { return launcher.Start(json::parse(request.body)); });
    });
    server.Post("/stop", [&](const httplib::Request& request, httplib::Response& response) {
        answer(response, [&] { return launcher.Stop(json::parse(request.body)); });
    });
    int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        std::cerr << "standin-launcher: cannot listen on 127.0.0.1\n";
        return 1;
    }
    std::thread serving([&] { server.listen_after_bind(); });

    const std::string address = "ORVELLA_TEST_LAUNCHER=http://127.0.0.1:" + std::to_string(port);
    std::vector<char*> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!std::string_view(*entry).starts_with("ORVELLA_TEST_LAUNCHER="))
            environment.push_back(*entry);
    }
    environment.push_back(const_cast<char*>(address.c_str()));
    environment.push_back(nullptr);
    // The command gets the signal mask of a fresh process.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t command = -1;
    int failed =
        posix_spawnp(&command, argv[1], nullptr, &attributes, argv + 1, environment.data());
    posix_spawnattr_destroy(&attributes);
    int exitStatus = 127;
    if (failed != 0) {
        std::cerr << "standin-launcher: cannot start " << argv[1] << "\n";
    } else {
        std::thread forwarder([&] {
            int received = 0;
            if (sigwait(&stopSignals, &received) == 0 && received != 0) kill(command, received);
        });
        forwarder.detach();
        int status = 0;
        while (waitpid(command, &status, 0) < 0 && errno == EINTR) {
        }
        exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    launcher.StopAll();
    server.stop();
    serving.join();
    return exitStatus;
}
