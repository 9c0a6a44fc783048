// The time limits both HTTPS transports keep within an exchange's own (HttpsSettings), and which
// limit an exchange that ran out of time met: the one a person can change or the one of the stage
// it was in.
#pragma once

#include <chrono>

namespace orvella::solarwinds {

// Setting up a connection is bounded whatever the exchange's limit: 30 s to connect, 10 s for the
// TLS handshake.
inline constexpr std::chrono::seconds kConnectTimeLimit{30};
inline constexpr std::chrono::seconds kHandshakeTimeLimit{10};
inline constexpr const char* kHandshakeTooSlow = "TLS handshake took longer than 10 seconds";

// Where an exchange was when its time ran out.
enum class ExchangeStage { Connecting, Handshake, Exchanging };

// Whether the stage's own limit ran out before the exchange's (`exchangeLimit`, zero for none):
// when it is the shorter one. The exchange has no stage limit of its own once the connection is
// set up.
bool StageLimitBinds(ExchangeStage stage, std::chrono::seconds exchangeLimit);

// The limit an exchange that timed out in `stage` met: the stage's own or the exchange's.
std::chrono::seconds TimeLimitMet(ExchangeStage stage, std::chrono::seconds exchangeLimit);

}  // namespace orvella::solarwinds
