// Test fixtures that run the stand-in SWIS server and the stand-in Orvella endpoint as child
// processes on loopback, and speak their control interfaces.
//
// Each constructor starts the program, waits (bounded) for its "listening" line and throws
// std::runtime_error when it does not come; the destructor stops the program with SIGTERM (and
// SIGKILL if it does not end). The control helpers throw std::runtime_error on any failure, which
// GoogleTest reports as a failed test. An object may be used from several threads at once.
// The programs are started with --exit-with-parent, so they also end when the thread that
// constructed the object ends: construct it on a thread that outlives its use (the test's own).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvella::testing {

struct SwisServerOptions {
    int alerts = 0;
    bool http = false;  // plain HTTP instead of HTTPS
    bool san = false;   // a certificate valid for 127.0.0.1 and localhost
    std::vector<std::string> extraArgs;
};

// The path of the built swis-server and orvella-endpoint programs.
std::string SwisServerBinary();
std::string OrvellaEndpointBinary();

// A fault rule that holds the requests of `op` that come after the first `after` until the test
// removes the rules (clearFaults), or until `longest` has passed since the first was held: a
// gathering of more requests than a run ever sends at once. It stops a run at a point of the
// test's choosing for as long as the test needs, however slowly a loaded machine runs.
nlohmann::json HoldRule(const std::string& op, int after, std::chrono::milliseconds longest);

class SwisServerProcess {
  public:
    explicit SwisServerProcess(SwisServerOptions options = {});
    ~SwisServerProcess();
    SwisServerProcess(const SwisServerProcess&) = delete;
    SwisServerProcess& operator=(const SwisServerProcess&) = delete;

    // "https://127.0.0.1:<port>" (or http), with no trailing slash.
    const std::string& baseUrl() const { return baseUrl_; }
    int port() const { return port_; }
    // The PEM file of the certificate the server presents; empty for plain HTTP.
    const std::string& caCertFile() const { return caCertFile_; }
    const std::string& adminUser() const { return adminUser_; }
    const std::string& adminPassword() const { return adminPassword_; }
    const std::string& readonlyUser() const { return readonlyUser_; }
    const std::string& readonlyPassword() const { return readonlyPassword_; }
    pid_t pid() const { return pid_; }

    nlohmann::json state() const;
    void putState(const nlohmann::json& state) const;
    void reset(int alerts) const;
    nlohmann::json requests() const;
    void clearRequests() const;
    void addFault(const nlohmann::json& fault) const;
    void clearFaults() const;
    // The rules in the order added, each with "seen" (matching requests) and "applied".
    nlohmann::json faults() const;
    nlohmann::json counters() const;
    void resetCounters() const;
    // {"delivered":[{"action_id","url","status"[,"error"]}]}
    nlohmann::json fire(long long alertId, const std::string& category) const;
    // Adds Orion.AlertHistory rows (one object or an array, each with an optional "count");
    // answers {"added": n}.
    nlohmann::json addHistory(const nlohmann::json& rows) const;

    // Stops the server now (SIGTERM) and waits for it; returns its exit status.
    int stop();

  private:
    // The server's own arguments for `options` (a certificate written to `certificateOut`); takes
    // note of the accounts they set.
    std::vector<std::string> serverArgs(const SwisServerOptions& options,
                                        const std::string& certificateOut);
    nlohmann::json control(const std::string& method, const std::string& path,
                           const nlohmann::json* body = nullptr) const;

    std::string tempDir_;
    std::string baseUrl_;
    int port_ = 0;
    std::string caCertFile_;
    std::string adminUser_ = "admin";
    std::string adminPassword_ = "admin-secret";
    std::string readonlyUser_ = "reader";
    std::string readonlyPassword_ = "reader-secret";
    pid_t pid_ = -1;
    int stdoutFd_ = -1;
    int exitStatus_ = -1;
};

class OrvellaEndpointProcess {
  public:
    // `extraArgs` go to the program as they are ("--token", "t", "--app-key", "k").
    explicit OrvellaEndpointProcess(std::vector<std::string> extraArgs = {});
    ~OrvellaEndpointProcess();
    OrvellaEndpointProcess(const OrvellaEndpointProcess&) = delete;
    OrvellaEndpointProcess& operator=(const OrvellaEndpointProcess&) = delete;

    // "http://127.0.0.1:<port>"
    const std::string& baseUrl() const { return baseUrl_; }
    int port() const { return port_; }
    // [{"method","target","path","query":{...},"headers":{...},"body"}] in arrival order.
    nlohmann::json received() const;
    void clearReceived() const;
    // Answers every request with `status` from now on, or not at all with std::nullopt; clearing
    // goes back to the usual answers.
    void fixAnswer(std::optional<int> status) const;
    void clearAnswer() const;

  private:
    std::string baseUrl_;
    int port_ = 0;
    pid_t pid_ = -1;
    int stdoutFd_ = -1;
};

// The port of a "scheme://host:port" address.
int PortOf(const std::string& url);

// `text` as JSON; throws std::runtime_error naming `what` when it is none.
nlohmann::json ParseJsonAnswer(const std::string& text, const std::string& what);

// One HTTP exchange for tests: plain HTTP, or HTTPS trusting `caFile` without comparing the host
// name (the real-like certificate carries none). Throws std::runtime_error when no answer comes.
struct HttpAnswer {
    long status = 0;
    std::string body;
    std::string contentType;
};
HttpAnswer HttpExchange(const std::string& method, const std::string& url,
                        const std::string& body = "", const std::string& caFile = "",
                        const std::vector<std::string>& headers = {});

// Exchanges like HttpExchange, one after the other over one kept-alive connection where the
// server allows, for tests about what happens on a reused connection. Not for concurrent use.
class HttpSession {
  public:
    explicit HttpSession(std::string caFile = "", std::vector<std::string> headers = {});
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // Throws std::runtime_error when no answer comes.
    HttpAnswer exchange(const std::string& method, const std::string& url,
                        const std::string& body = "");
    // Connections this session has opened so far.
    long connectionsOpened() const { return connections_; }

  private:
    void* curl_;  // CURL*, kept opaque so that tests need not include curl
    std::string caFile_;
    std::vector<std::string> headers_;
    long connections_ = 0;
};

}  // namespace orvella::testing
