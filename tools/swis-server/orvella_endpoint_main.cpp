// orvella-endpoint: a stand-in for the Orvella integration endpoint. It records every request
// and answers 202; GET /_received lists what it recorded, DELETE /_received forgets it. Given
// --token and --app-key it takes only requests that carry them; a control call makes it answer
// every request with one status, or not at all.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <optional>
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

// The credentials the endpoint takes; an empty one is not checked.
struct Credentials {
    std::string token;
    std::string appKey;
};

// The answer that the control call fixed for every request: a status, or none at all (the request
// is held until the answer is cleared or the endpoint stops, so that a client runs into its time
// limit).
class FixedAnswer {
  public:
    void Set(std::optional<int> status) {
        std::lock_guard lock(mutex_);
        fixed_ = true;
        status_ = status;
    }
    void Clear() {
        {
            std::lock_guard lock(mutex_);
            fixed_ = false;
            status_.reset();
        }
        changed_.notify_all();
    }
    void Stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
    }
    json Describe() const {
        std::lock_guard lock(mutex_);
        if (!fixed_) return json::object();
        return status_ ? json{{"status", *status_}} : json{{"no_answer", true}};
    }
    // The status to answer with, when one is fixed; waits while requests are to get no answer and
    // then gives nothing, as after a clearing.
    std::optional<int> Await() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return stopping_ || !fixed_ || status_.has_value(); });
        return fixed_ ? status_ : std::nullopt;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool fixed_ = false;
    std::optional<int> status_;
    bool stopping_ = false;
};

void answerJson(httplib::Response& response, int status, const json& body) {
    response.status = status;
    response.set_content(body.dump(), "application/json");
}

// The body's "app_key" when the body is a JSON object holding a string there.
std::optional<std::string> appKeyOf(const std::string& body) {
    json parsed = json::parse(body, nullptr, false);
    if (!parsed.is_object()) return std::nullopt;
    auto it = parsed.find("app_key");
    if (it == parsed.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// 401 for a wrong or missing token, 403 for a wrong or missing app key, else 202.
void answerDelivery(const Credentials& expected, const httplib::Request& request,
                    httplib::Response& response) {
    if (!expected.token.empty() &&
        orvella::swis::QueryParameter(request.target, "access_token") != expected.token) {
        answerJson(response, 401, {{"error", "invalid access token"}});
    } else if (!expected.appKey.empty() && appKeyOf(request.body) != expected.appKey) {
        answerJson(response, 403, {{"error", "invalid app key"}});
    } else {
        answerJson(response, 202, {{"accepted", true}});
    }
}

// PUT /_control/answer with {"status": S} or {"no_answer": true}; anything else is refused.
void setFixedAnswer(FixedAnswer& fixed, const httplib::Request& request,
                    httplib::Response& response) {
    json rule = json::parse(request.body, nullptr, false);
    if (rule.is_object() && rule.value("no_answer", false) == true) {
        fixed.Set(std::nullopt);
    } else if (rule.is_object() && rule.contains("status") && rule["status"].is_number_integer() &&
               rule["status"].get<int>() >= 200 && rule["status"].get<int>() <= 599) {
        fixed.Set(rule["status"].get<int>());
    } else {
        answerJson(response, 400,
                   {{"error", "expected {\"status\": 200..599} or {\"no_answer\": true}"}});
        return;
    }
    answerJson(response, 200, fixed.Describe());
}

constexpr const char* kUsage =
    "usage: orvella-endpoint [--port N] [--token TOKEN] [--app-key KEY] [--exit-with-parent]\n";

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    Credentials expected;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else if (arg == "--token" && i + 1 < argc) {
            expected.token = argv[++i];
        } else if (arg == "--app-key" && i + 1 < argc) {
            expected.appKey = argv[++i];
        } else if (arg == "--exit-with-parent") {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
        } else {
            std::cerr << kUsage;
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
    FixedAnswer fixed;
    httplib::Server server;
    auto handler = [&](const httplib::Request& request, httplib::Response& response) {
        if (request.path == "/_received" && request.method == "GET") {
            response.set_content(received.List().dump(), "application/json");
        } else if (request.path == "/_received" && request.method == "DELETE") {
            received.Clear();
            response.set_content("{}", "application/json");
        } else if (request.path == "/_control/answer" && request.method == "GET") {
            answerJson(response, 200, fixed.Describe());
        } else if (request.path == "/_control/answer" && request.method == "PUT") {
            setFixedAnswer(fixed, request, response);
        } else if (request.path == "/_control/answer" && request.method == "DELETE") {
            fixed.Clear();
            answerJson(response, 200, json::object());
        } else {
            received.Record(request);
            if (auto status = fixed.Await()) {
                answerJson(response, *status, {{"fixed", true}});
            } else {
                answerDelivery(expected, request, response);
            }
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
        fixed.Stop();
        server.stop();
    });
    std::printf("orvella-endpoint listening on http://127.0.0.1:%d\n", bound);
    std::fflush(stdout);
    server.listen_after_bind();
    if (!stopping) kill(getpid(), SIGTERM);
    stopper.join();
    return 0;
}
