#include "support/swis_server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <curl/curl.h>

extern char** environ;

namespace orvella::testing {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr auto kStartTimeout = std::chrono::seconds(30);
constexpr auto kStopTimeout = std::chrono::seconds(15);

struct Child {
    pid_t pid = -1;
    int stdoutFd = -1;
};

Child spawn(const std::vector<std::string>& args) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (failed != 0) {
        close(pipeFds[0]);
        throw std::runtime_error("cannot start " + args[0]);
    }
    return {pid, pipeFds[0]};
}

// Sends SIGTERM, waits a bounded time, then SIGKILL. Returns the exit status or -1.
int stopChild(pid_t pid) {
    if (pid <= 0) return -1;
    kill(pid, SIGTERM);
    auto deadline = Clock::now() + kStopTimeout;
    int status = 0;
    while (Clock::now() < deadline) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// Reads the child's first line of output, "<name> listening on <url>", and returns the URL.
std::string awaitListening(Child& child, const std::string& name) {
    std::string line;
    auto deadline = Clock::now() + kStartTimeout;
    while (line.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd fd{child.stdoutFd, POLLIN, 0};
        if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
            stopChild(child.pid);
            throw std::runtime_error(name + " did not report that it listens");
        }
        char buffer[256];
        ssize_t got = read(child.stdoutFd, buffer, sizeof buffer);
        if (got <= 0) {
            stopChild(child.pid);
            throw std::runtime_error(name + " ended before it listened");
        }
        line.append(buffer, static_cast<std::size_t>(got));
    }
    line.resize(line.find('\n'));
    const std::string prefix = name + " listening on ";
    if (line.rfind(prefix, 0) != 0) {
        stopChild(child.pid);
        throw std::runtime_error(name + " printed an unexpected line: " + line);
    }
    return line.substr(prefix.size());
}

int portOf(const std::string& url) {
    return std::stoi(url.substr(url.rfind(':') + 1));
}

std::size_t appendTo(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

void ensureCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

json parseJson(const std::string& text, const std::string& what) {
    json value = json::parse(text, nullptr, false);
    if (value.is_discarded()) throw std::runtime_error(what + " answered no JSON: " + text);
    return value;
}

}  // namespace

std::string SwisServerBinary() {
    return ORVELLA_BINARY_DIR "/tools/swis-server/swis-server";
}
std::string OrvellaEndpointBinary() {
    return ORVELLA_BINARY_DIR "/tools/swis-server/orvella-endpoint";
}

namespace {

// Sets up `curl` for one exchange; the returned header list must outlive the transfer.
curl_slist* prepareExchange(CURL* curl, const std::string& method, const std::string& url,
                            const std::string& body, const std::string& caFile,
                            const std::vector<std::string>& headers, std::string& answerBody) {
    curl_slist* headerList = nullptr;
    for (const auto& header : headers) headerList = curl_slist_append(headerList, header.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    if (!body.empty()) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);  // a handle used before may hold a body
    }
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");  // tests may set proxy variables for others
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (!caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    // The real-like certificate names no host, so only the chain is verified.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendTo);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answerBody);
    return headerList;
}

HttpAnswer performExchange(CURL* curl, const std::string& method, const std::string& url,
                           const std::string& body, const std::string& caFile,
                           const std::vector<std::string>& headers) {
    HttpAnswer answer;
    curl_slist* headerList = prepareExchange(curl, method, url, body, caFile, headers, answer.body);
    CURLcode result = curl_easy_perform(curl);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headerList);
    if (result != CURLE_OK)
        throw std::runtime_error(method + " " + url + ": " + curl_easy_strerror(result));
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    char* contentType = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType);
    if (contentType) answer.contentType = contentType;
    return answer;
}

}  // namespace

HttpAnswer HttpExchange(const std::string& method, const std::string& url, const std::string& body,
                        const std::string& caFile, const std::vector<std::string>& headers) {
    ensureCurl();
    CURL* curl = curl_easy_init();
    if (!curl) throw std::runtime_error("curl_easy_init failed");
    try {
        HttpAnswer answer = performExchange(curl, method, url, body, caFile, headers);
        curl_easy_cleanup(curl);
        return answer;
    } catch (...) {
        curl_easy_cleanup(curl);
        throw;
    }
}

HttpSession::HttpSession(std::string caFile, std::vector<std::string> headers)
    : caFile_(std::move(caFile)), headers_(std::move(headers)) {
    ensureCurl();
    curl_ = curl_easy_init();
    if (!curl_) throw std::runtime_error("curl_easy_init failed");
}

HttpSession::~HttpSession() {
    curl_easy_cleanup(static_cast<CURL*>(curl_));
}

HttpAnswer HttpSession::exchange(const std::string& method, const std::string& url,
                                 const std::string& body) {
    auto* curl = static_cast<CURL*>(curl_);
    auto count = [&] {
        long opened = 0;
        curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &opened);
        connections_ += opened;
    };
    try {
        HttpAnswer answer = performExchange(curl, method, url, body, caFile_, headers_);
        count();
        return answer;
    } catch (...) {
        count();
        throw;
    }
}

SwisServerProcess::SwisServerProcess(SwisServerOptions options) {
    char dirTemplate[] = "/tmp/swis-server-test-XXXXXX";
    if (!mkdtemp(dirTemplate)) throw std::runtime_error("mkdtemp failed");
    tempDir_ = dirTemplate;
    std::vector<std::string> args = {
        SwisServerBinary(),   "--port",   "0",
        "--exit-with-parent", "--alerts", std::to_string(options.alerts)};
    if (options.http) args.push_back("--http");
    if (options.san) args.push_back("--san");
    if (!options.http) {
        caCertFile_ = tempDir_ + "/server-cert.pem";
        args.insert(args.end(), {"--cert-out", caCertFile_});
    }
    for (std::size_t i = 0; i < options.extraArgs.size(); ++i) {
        const std::string& arg = options.extraArgs[i];
        args.push_back(arg);
        bool hasValue = i + 1 < options.extraArgs.size();
        if ((arg == "--admin" || arg == "--readonly") && hasValue) {
            const std::string& account = options.extraArgs[i + 1];
            auto colon = account.find(':');
            std::string& user = arg == "--admin" ? adminUser_ : readonlyUser_;
            std::string& password = arg == "--admin" ? adminPassword_ : readonlyPassword_;
            user = account.substr(0, colon);
            password = colon == std::string::npos ? "" : account.substr(colon + 1);
        }
    }
    Child child = spawn(args);
    pid_ = child.pid;
    stdoutFd_ = child.stdoutFd;
    try {
        baseUrl_ = awaitListening(child, "swis-server");
    } catch (...) {
        pid_ = -1;
        close(stdoutFd_);
        std::filesystem::remove_all(tempDir_);
        throw;
    }
    port_ = portOf(baseUrl_);
}

SwisServerProcess::~SwisServerProcess() {
    stop();
    if (stdoutFd_ >= 0) close(stdoutFd_);
    std::error_code ignored;
    std::filesystem::remove_all(tempDir_, ignored);
}

int SwisServerProcess::stop() {
    if (pid_ > 0) {
        exitStatus_ = stopChild(pid_);
        pid_ = -1;
    }
    return exitStatus_;
}

json SwisServerProcess::control(const std::string& method, const std::string& path,
                                const json* body) const {
    HttpAnswer answer = HttpExchange(method, baseUrl_ + path, body ? body->dump() : "", caCertFile_,
                                     {"Content-Type: application/json"});
    if (answer.status != 200) {
        throw std::runtime_error(method + " " + path + " answered " +
                                 std::to_string(answer.status) + ": " + answer.body);
    }
    return parseJson(answer.body, path);
}

json SwisServerProcess::state() const {
    return control("GET", "/_control/state");
}
void SwisServerProcess::putState(const json& state) const {
    control("PUT", "/_control/state", &state);
}
void SwisServerProcess::reset(int alerts) const {
    json body = {{"alerts", alerts}};
    control("POST", "/_control/reset", &body);
}
json SwisServerProcess::requests() const {
    return control("GET", "/_control/requests");
}
void SwisServerProcess::clearRequests() const {
    control("DELETE", "/_control/requests");
}
void SwisServerProcess::addFault(const json& fault) const {
    control("POST", "/_control/faults", &fault);
}
void SwisServerProcess::clearFaults() const {
    control("DELETE", "/_control/faults");
}
json SwisServerProcess::faults() const {
    return control("GET", "/_control/faults");
}
json SwisServerProcess::counters() const {
    return control("GET", "/_control/counters");
}
void SwisServerProcess::resetCounters() const {
    control("DELETE", "/_control/counters");
}
json SwisServerProcess::fire(long long alertId, const std::string& category) const {
    json body = {{"alert_id", alertId}, {"category", category}};
    return control("POST", "/_control/fire", &body);
}

OrvellaEndpointProcess::OrvellaEndpointProcess() {
    Child child = spawn({OrvellaEndpointBinary(), "--port", "0", "--exit-with-parent"});
    pid_ = child.pid;
    stdoutFd_ = child.stdoutFd;
    try {
        baseUrl_ = awaitListening(child, "orvella-endpoint");
    } catch (...) {
        close(stdoutFd_);
        throw;
    }
    port_ = portOf(baseUrl_);
}

OrvellaEndpointProcess::~OrvellaEndpointProcess() {
    stopChild(pid_);
    if (stdoutFd_ >= 0) close(stdoutFd_);
}

json OrvellaEndpointProcess::received() const {
    HttpAnswer answer = HttpExchange("GET", baseUrl_ + "/_received");
    if (answer.status != 200) throw std::runtime_error("GET /_received failed: " + answer.body);
    return parseJson(answer.body, "/_received");
}

void OrvellaEndpointProcess::clearReceived() const {
    HttpAnswer answer = HttpExchange("DELETE", baseUrl_ + "/_received");
    if (answer.status != 200) throw std::runtime_error("DELETE /_received failed: " + answer.body);
}

}  // namespace orvella::testing
