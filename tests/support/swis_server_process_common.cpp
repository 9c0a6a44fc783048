// What the stand-in fixtures do the same way on every system: the server's arguments and its
// control interface, spoken through HttpExchange.
#include <stdexcept>

#include "support/swis_server_process.h"

namespace orvella::testing {

using nlohmann::json;

json ParseJsonAnswer(const std::string& text, const std::string& what) {
    json value = json::parse(text, nullptr, false);
    if (value.is_discarded()) throw std::runtime_error(what + " answered no JSON: " + text);
    return value;
}

json HoldRule(const std::string& op, int after, std::chrono::milliseconds longest) {
    return {{"op", op}, {"after", after}, {"gather", 1000}, {"delay_ms", longest.count()}};
}

int PortOf(const std::string& url) {
    return std::stoi(url.substr(url.rfind(':') + 1));
}

std::vector<std::string> SwisServerProcess::serverArgs(const SwisServerOptions& options,
                                                       const std::string& certificateOut) {
    std::vector<std::string> args = {"--port", "0", "--alerts", std::to_string(options.alerts)};
    if (options.http) args.push_back("--http");
    if (options.san) args.push_back("--san");
    if (!options.http) args.insert(args.end(), {"--cert-out", certificateOut});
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
    return args;
}

json SwisServerProcess::control(const std::string& method, const std::string& path,
                                const json* body) const {
    HttpAnswer answer = HttpExchange(method, baseUrl_ + path, body ? body->dump() : "", caCertFile_,
                                     {"Content-Type: application/json"});
    if (answer.status != 200) {
        throw std::runtime_error(method + " " + path + " answered " +
                                 std::to_string(answer.status) + ": " + answer.body);
    }
    return ParseJsonAnswer(answer.body, path);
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
json SwisServerProcess::addHistory(const json& rows) const {
    return control("POST", "/_control/history", &rows);
}

json OrvellaEndpointProcess::received() const {
    HttpAnswer answer = HttpExchange("GET", baseUrl_ + "/_received");
    if (answer.status != 200) throw std::runtime_error("GET /_received failed: " + answer.body);
    return ParseJsonAnswer(answer.body, "/_received");
}

void OrvellaEndpointProcess::clearReceived() const {
    HttpAnswer answer = HttpExchange("DELETE", baseUrl_ + "/_received");
    if (answer.status != 200) throw std::runtime_error("DELETE /_received failed: " + answer.body);
}

void OrvellaEndpointProcess::fixAnswer(std::optional<int> status) const {
    json rule = status ? json{{"status", *status}} : json{{"no_answer", true}};
    HttpAnswer answer = HttpExchange("PUT", baseUrl_ + "/_control/answer", rule.dump());
    if (answer.status != 200)
        throw std::runtime_error("PUT /_control/answer failed: " + answer.body);
}

void OrvellaEndpointProcess::clearAnswer() const {
    HttpAnswer answer = HttpExchange("DELETE", baseUrl_ + "/_control/answer");
    if (answer.status != 200)
        throw std::runtime_error("DELETE /_control/answer failed: " + answer.body);
}

}  // namespace orvella::testing
