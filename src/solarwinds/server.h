// The address and credentials of one SWIS server, as a face takes them: the command line's options
// and the window's form fill it, the setting table names its members. A plain record that sends
// nothing; a client (client.h) is made from it once the run's transport is there.
#pragma once

#include <string>

namespace orvella::solarwinds {

// Members left out of a designated initializer stay empty.
struct SolarWindsServer {
    std::string URL{};  // base address of the Information Service
    std::string Username{};
    std::string Password{};
};

}  // namespace orvella::solarwinds
