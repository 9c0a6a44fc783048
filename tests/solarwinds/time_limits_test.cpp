// Which limit a timed-out exchange met, as both transports report it: the stage's own while it is
// the shorter one, the exchange's otherwise (including at equal length, and with no exchange
// limit at all once the connection stands).
#include "solarwinds/time_limits.h"

#include <gtest/gtest.h>

namespace orvella::solarwinds {
namespace {

using namespace std::chrono_literals;

struct Case {
    ExchangeStage stage;
    std::chrono::seconds exchangeLimit;
    std::chrono::seconds met;
    bool stageBinds;
};

TEST(TimeLimitMet, IsTheShorterOfTheStagesAndTheExchanges) {
    const Case cases[] = {
        {ExchangeStage::Connecting, 0s, 30s, true},    // no exchange limit
        {ExchangeStage::Connecting, 120s, 30s, true},  // the default exchange limit
        {ExchangeStage::Connecting, 31s, 30s, true},
        {ExchangeStage::Connecting, 30s, 30s, false},  // equal: the exchange's, which a person set
        {ExchangeStage::Connecting, 5s, 5s, false},
        {ExchangeStage::Handshake, 0s, 10s, true},
        {ExchangeStage::Handshake, 11s, 10s, true},
        {ExchangeStage::Handshake, 10s, 10s, false},
        {ExchangeStage::Handshake, 1s, 1s, false},
        {ExchangeStage::Exchanging, 120s, 120s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "stage " << static_cast<int>(c.stage) << ", exchange limit "
                     << c.exchangeLimit.count() << " s");
        EXPECT_EQ(TimeLimitMet(c.stage, c.exchangeLimit), c.met);
        EXPECT_EQ(StageLimitBinds(c.stage, c.exchangeLimit), c.stageBinds);
    }
}

}  // namespace
}  // namespace orvella::solarwinds
