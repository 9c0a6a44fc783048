#include "swis-server/server_counters.h"

namespace orvella::swis {
namespace {
// The counter epoch in which the connection served by this thread was last counted.
thread_local std::uint64_t connectionCountedInEpoch = 0;
}  // namespace

void ServerCounters::BeginConnection() {
    connectionCountedInEpoch = 0;
}

void ServerCounters::RequestStarted() {
    ++requests_;
    std::int64_t now = ++inFlight_;
    std::int64_t peak = peakInFlight_.load();
    while (now > peak && !peakInFlight_.compare_exchange_weak(peak, now)) {
    }
    std::uint64_t epoch = epoch_.load();
    if (connectionCountedInEpoch != epoch) {
        connectionCountedInEpoch = epoch;
        ++connections_;
    }
}

void ServerCounters::RequestFinished() {
    --inFlight_;
}

nlohmann::json ServerCounters::Snapshot() const {
    return {{"requests", requests_.load()},
            {"in_flight", inFlight_.load()},
            {"peak_in_flight", peakInFlight_.load()},
            {"connections_opened", connections_.load()}};
}

void ServerCounters::Reset() {
    ++epoch_;
    requests_ = 0;
    connections_ = 0;
    // Requests still running keep counting down; the peak restarts from what is running now.
    peakInFlight_ = inFlight_.load();
}

}  // namespace orvella::swis
