// The calendar time of a moment in the system's local time zone.
//
// Thread-safety: safe from any thread.
#pragma once

#include <ctime>

namespace orvella::platform {

// `when` broken down in local time; all zero when the system cannot convert it.
std::tm LocalTime(std::time_t when);

}  // namespace orvella::platform
