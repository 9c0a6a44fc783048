// The install and uninstall workflows. Each acts on the connection settings it is given, which
// callers must not change while it runs, and returns the first failure as one fixed sentence.
// Nothing created or deleted is rolled back.
#pragma once

#include "core/error.h"
#include "solarwinds/client.h"

namespace orvella::installer {

// Finds or creates the trigger and reset actions with their properties and assigns both to every
// alert definition. Assignment requests in flight are bounded by the client's transport. Blocks
// until every task it started has ended.
Status Install(const solarwinds::SolarWindsClient& client);

// Deletes every action titled "Send to Orvella - Trigger" or "Send to Orvella - Reset".
Status Uninstall(const solarwinds::SolarWindsClient& client);

// The workflows on the process-wide connection settings solarwinds::SW, which the command line
// and the page fill.
Status Install();
Status Uninstall();

}  // namespace orvella::installer
