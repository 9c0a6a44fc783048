// orvella-endpoint: a stand-in for the Orvella integration endpoint. It records every request
// and answers 202; GET /_received lists what it recorded, DELETE /_received forgets it.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "swis-server/query_string.h"

namespace {

using nlohmann::json;

class ReceivedRequests {
  public:
    void Record(const httplib::Request& request) {
        json headers = json::object();
        for (const auto& [name, value] : request.headers) {
            if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
                name == "LOCAL_PORT")
                continue;
            std::string key = name;
            std::transform(key.begin(), key.end(), key.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            headers[key] =
                headers.contains(key) ? headers[key].get<std::string>() + ", " + value : value;
        }
        json query = json::object();
        for (const auto& [name, value] : orvella::swis::QueryParameters(request.target)) {
            if (!query.contains(name)) query[name] = value;  // the first of repeated names
        }
        json entry = {{"method", request.method},      {"target", request.target},
                      {"path", request.path},          {"query", std::move(query)},
                      {"headers", std::move(headers)}, {"body", request.body}};
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
    }
    json List() const {
        std::lock_guard lock(mutex_);
        return json(entries_);
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }

  private:
    mutable std::mutex mutex_;
    std::vector<json> entries_;
};

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else if (arg == "--exit-with-parent") {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
        } else {
            std::cerr << "usage: orvella-endpoint [--port N] [--exit-with-parent]\n";
            return 2;
        }
    }
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    ReceivedRequests received;
    httplib::Server server;
    auto handler = [&](const httplib::Request& request, httplib::Response& response) {
        if (request.path == "/_received" && request.method == "GET") {
            response.set_content(received.List().dump(), "application/json");
        } else if (request.path == "/_received" && request.method == "DELETE") {
            received.Clear();
            response.set_content("{}", "application/json");
        } else {
            received.Record(request);
            response.status = 202;
            response.set_content("{\"accepted\":true}", "application/json");
        }
    };
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Delete(".*", handler);
    server.Patch(".*", handler);
    server.set_keep_alive_max_count(1000000);
    server.set_tcp_nodelay(true);

    int bound = port == 0 ? server.bind_to_any_port("127.0.0.1")
                          : (server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0) {
        std::cerr << "orvella-endpoint: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    std::atomic<bool> stopping{false};
    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        stopping = true;
        server.stop();
    });
    std::printf("orvella-endpoint listening on http://127.0.0.1:%d\n", bound);
    std::fflush(stdout);
    server.listen_after_bind();
    if (!stopping) kill(getpid(), SIGTERM);
    stopper.join();
    return 0;
}
