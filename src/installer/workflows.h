// The install and uninstall workflows. Both read the process-wide connection settings
// solarwinds::SW, which callers must not change while a workflow runs, and return the first
// failure as one fixed sentence. Nothing created or deleted is rolled back.
#pragma once

#include "core/error.h"

namespace orvella::installer {

// Finds or creates the trigger and reset actions with their properties and assigns both to every
// alert definition. Blocks until every task it started has ended.
Status Install();

// Deletes every action titled "Send to Orvella - Trigger" or "Send to Orvella - Reset".
Status Uninstall();

}  // namespace orvella::installer
