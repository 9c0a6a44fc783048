/*
 * Keeps what a transport remembers between requests, shared by many threads: an atomic settle-by
 * moment and a mutex-guarded set of credential hashes.
 */
#include "solarwinds/transport.h"

#include <functional>

namespace orvella::solarwinds {

void Transport::NoteUnansweredCreation(std::chrono::seconds limit) {
    // A limit of 30 s gives a moment 60 s from now.
    auto settleBy = (std::chrono::steady_clock::now() + 2 * limit).time_since_epoch().count();
    auto known = unansweredSettleBy_.load();
    // A failed exchange reloads `known`, so the loop ends once this moment or a later one is
    // stored; an earlier one never replaces it.
    while (known < settleBy && !unansweredSettleBy_.compare_exchange_weak(known, settleBy)) {
    }
}

std::optional<std::chrono::steady_clock::time_point> Transport::UnansweredCreationsSettleBy()
    const {
    auto settleBy = unansweredSettleBy_.load();
    if (settleBy == 0) return std::nullopt;
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(settleBy));
}

void Transport::NoteAcceptedCredentials(std::string_view authorization) {
    const std::size_t key = std::hash<std::string_view>{}(authorization);
    std::lock_guard lock(acceptedMutex_);
    accepted_.insert(key);
}

bool Transport::CredentialsAccepted(std::string_view authorization) const {
    const std::size_t key = std::hash<std::string_view>{}(authorization);
    std::lock_guard lock(acceptedMutex_);
    return accepted_.contains(key);
}

}  // namespace orvella::solarwinds
