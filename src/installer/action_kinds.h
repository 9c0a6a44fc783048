// The two actions an install makes: their titles, and which of them runs when an alert resets.
#pragma once

#include <string_view>

namespace orvella::installer {

inline constexpr std::string_view kTriggerActionTitle = "Send to Orvella - Trigger";
inline constexpr std::string_view kResetActionTitle = "Send to Orvella - Reset";

struct ActionKind {
    std::string_view title;
    bool reset;
};
inline constexpr ActionKind kTriggerAction{kTriggerActionTitle, false};
inline constexpr ActionKind kResetAction{kResetActionTitle, true};

}  // namespace orvella::installer
