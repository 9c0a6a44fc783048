// Where the installed actions send when an alert fires or resets: the Orvella app key and API
// token they carry and the endpoint they post to. An install writes them into the actions'
// properties; `status` compares the actions with those given to it. The SWIS client never sees
// them: they are the workflows' settings, side by side with the SWIS connection.
#pragma once

#include <string>

namespace orvella::installer {

struct OrvellaTarget {
    std::string AppKey{};
    std::string APIToken{};
    // The endpoint as given: the trigger action drops one trailing "/" of it, the reset action
    // takes it as it is (alert_actions.cpp).
    std::string OrvellaApiUrl{};
};

}  // namespace orvella::installer
