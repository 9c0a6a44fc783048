/*
 * Defines SW, a client with static storage duration and external linkage.
 */
#include "solarwinds/client.h"

namespace orvella::solarwinds {

SolarWindsClient SW;

}  // namespace orvella::solarwinds
