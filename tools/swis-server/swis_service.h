// The stand-in SWIS server's HTTP face: the SWIS REST/JSON paths under
// /SolarWinds/InformationService/v3/Json/ with basic authentication, the request log, the
// counters and injected faults, and the control interface under /_control/ for tests.
//
// Thread-safety: handlers run on many server threads at once; every member they touch is
// thread-safe.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "swis-server/fault_rules.h"
#include "swis-server/server_counters.h"
#include "swis-server/swis_state.h"

namespace orvella::swis {

inline constexpr std::string_view kSwisBasePath = "/SolarWinds/InformationService/v3/Json/";

struct Account {
    std::string user;
    std::string password;
};

struct ServiceConfig {
    Account admin{"admin", "admin-secret"};
    Account reader{"reader", "reader-secret"};
    int authStatus = 401;                  // wrong or missing credentials
    int badQueryStatus = 400;              // SWQL the server cannot parse or resolve
    int unknownUriStatus = 400;            // a URI that names no entity instance
    std::size_t requestLogLimit = 100000;  // entries kept, the oldest dropped first; 0: no limit
};

// The log of SWIS requests as they arrived, holding at most `limit` of the latest (0: all).
class RequestLog {
  public:
    explicit RequestLog(std::size_t limit = 0) : limit_(limit) {}
    void Record(const httplib::Request& request);
    nlohmann::json List() const;
    void Clear();

  private:
    std::size_t limit_;
    mutable std::mutex mutex_;
    std::deque<nlohmann::json> entries_;
};

class SwisService {
  public:
    SwisService(ServiceConfig config, int alerts);

    // Registers every path on `server`.
    void Install(httplib::Server& server);

    SwisState& State() { return state_; }
    ServerCounters& Counters() { return counters_; }

  private:
    void route(const httplib::Request& request, httplib::Response& response);
    void handleSwis(const httplib::Request& request, httplib::Response& response);
    void handleControl(const httplib::Request& request, httplib::Response& response);

    struct Call;
    Call classify(const httplib::Request& request) const;
    void perform(const Call& call, const httplib::Request& request, httplib::Response& response);
    void answerQuery(const Call& call, httplib::Response& response);
    void answerCreate(const Call& call, const httplib::Request& request,
                      httplib::Response& response);
    void answerFailure(const Failure& failure, httplib::Response& response) const;
    bool authorize(const Call& call, const httplib::Request& request, httplib::Response& response);
    void fire(const httplib::Request& request, httplib::Response& response);
    void addHistory(const httplib::Request& request, httplib::Response& response);

    ServiceConfig config_;
    SwisState state_;
    RequestLog log_;
    ServerCounters counters_;
    FaultRules faults_;
};

// The error object SWIS answers a failure with.
void WriteSwisError(httplib::Response& response, int status, const std::string& message);

// `text` as a JSON string the way SWIS writes one: with "/" escaped as "\/".
std::string SwisJsonString(const std::string& text);

}  // namespace orvella::swis
