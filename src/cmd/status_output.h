// The two faces of a status report on standard output: a short table for people and one JSON
// object for scripts. Neither ever holds more of a token or an app key than its last four
// characters.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "installer/status.h"

namespace orvella::cmd {

// The last line of the table, also logged: "Orvella SolarWinds integration is complete" or
// "... is not complete".
std::string StatusVerdict(const installer::IntegrationStatus& status);

// One block per action (its deliveries last), then the problems, the notes and the verdict; lines
// end with the system's line end (platform::kTextLineEnd). Text that came from the server is
// written through EscapeControls.
std::string StatusTable(const installer::IntegrationStatus& status);

// {"complete", "alert_definitions", "actions": [...], "problems": [...], "note"?,
// "deliveries_note"?}; the README describes every field.
nlohmann::ordered_json StatusJson(const installer::IntegrationStatus& status);

}  // namespace orvella::cmd
