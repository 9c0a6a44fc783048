/*
 * Decides which of two limits ended a timed-out exchange, the stage's fixed one or the exchange's
 * own; zero means no limit in both.
 */
#include "solarwinds/time_limits.h"

namespace orvella::solarwinds {

namespace {

std::chrono::seconds stageLimit(ExchangeStage stage) {
    switch (stage) {
        case ExchangeStage::Connecting:
            return kConnectTimeLimit;
        case ExchangeStage::Handshake:
            return kHandshakeTimeLimit;
        case ExchangeStage::Exchanging:
            break;
    }
    return std::chrono::seconds(0);
}

}  // namespace

bool StageLimitBinds(ExchangeStage stage, std::chrono::seconds exchangeLimit) {
    std::chrono::seconds own = stageLimit(stage);
    if (own.count() <= 0) return false;
    // While connecting (30 s), an exchange limit of 60 or 0 makes the stage's bind; at exactly 30
    // the exchange's counts.
    return exchangeLimit.count() <= 0 || exchangeLimit > own;
}

std::chrono::seconds TimeLimitMet(ExchangeStage stage, std::chrono::seconds exchangeLimit) {
    return StageLimitBinds(stage, exchangeLimit) ? stageLimit(stage) : exchangeLimit;
}

}  // namespace orvella::solarwinds
