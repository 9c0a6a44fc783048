// Counters of the SWIS traffic a server has seen since its last reset: requests, requests in
// flight and their peak, and connections that carried at least one SWIS request.
//
// Thread-safety: all members may be called from any thread. BeginConnection and RequestStarted
// rely on one connection being served by one thread from start to end, which is how the server's
// connection queue runs them.
#pragma once

#include <atomic>
#include <cstdint>

#include <nlohmann/json.hpp>

namespace orvella::swis {

class ServerCounters {
  public:
    // Called on the worker thread that is about to serve a newly accepted connection.
    void BeginConnection();
    // Called on the connection's thread when a SWIS request arrives; the first one on a
    // connection since the last reset counts the connection as opened.
    void RequestStarted();
    void RequestFinished();

    // {"requests","in_flight","peak_in_flight","connections_opened"}
    nlohmann::json Snapshot() const;
    void Reset();

  private:
    std::atomic<std::uint64_t> epoch_{1};
    std::atomic<std::int64_t> requests_{0};
    std::atomic<std::int64_t> inFlight_{0};
    std::atomic<std::int64_t> peakInFlight_{0};
    std::atomic<std::int64_t> connections_{0};
};

// Counts a request in flight for as long as it lives.
class InFlightRequest {
  public:
    explicit InFlightRequest(ServerCounters& counters) : counters_(counters) {
        counters_.RequestStarted();
    }
    ~InFlightRequest() { counters_.RequestFinished(); }
    InFlightRequest(const InFlightRequest&) = delete;
    InFlightRequest& operator=(const InFlightRequest&) = delete;

  private:
    ServerCounters& counters_;
};

}  // namespace orvella::swis
