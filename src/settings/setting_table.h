// The connection settings both faces take, in one table: how the command line calls each one (its
// option), how the window's form labels it, the environment variable that stands in for a missing
// option, whether SolarWinds stores it inside the actions, and how its value is cleaned. Both
// faces check their values with CheckSettings, one loop over this table, and name a setting in
// their messages their own way.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/error.h"
#include "installer/orvella_target.h"
#include "solarwinds/server.h"

namespace orvella::settings {

// How a setting's value is cleaned before it is checked.
enum class Shape {
    AsTyped,        // taken as it is (a user name or password may hold any character)
    Trimmed,        // blanks and line ends around it dropped (a token, an app key)
    ServerAddress,  // trimmed and reduced to the server's base URL (ServerBaseUrl)
    Endpoint,       // trimmed and normalised as the Orvella endpoint (OrvellaEndpoint)
};

struct Setting {
    std::string_view option;               // "sw_server_url"
    std::string_view label;                // "SolarWinds Server REST API URL"
    std::string_view environmentVariable;  // "ORVELLA_SW_SERVER_URL"
    // Where the value lives: a member of the SWIS server record or of the Orvella target (the other
    // one null).
    std::string solarwinds::SolarWindsServer::*server;
    std::string installer::OrvellaTarget::*target;
    bool storedInActions;  // SolarWinds keeps it in the actions' URL or body
    Shape shape;
};

// Every setting, in the form's order.
std::span<const Setting> AllSettings();

// The setting of command-line option `option`; nothing for an option that is no setting.
const Setting* FindSetting(std::string_view option);

// A setting as a face takes it in this run: how its messages name it ("'ov_app_key' (from
// ORVELLA_OV_APP_KEY)", "'Orvella App Key'") and where its value lives.
struct SettingField {
    std::string name;
    std::string* value;
};

// The face's field for a setting; nothing for a setting the face does not take in this run.
using FieldOf = std::function<std::optional<SettingField>(const Setting&)>;

// Cleans and checks, in the table's order, the value of each setting the face takes: every value
// valid UTF-8, no "${" in a value stored in the actions, trimmed where its shape says so, a
// non-empty server address or endpoint reduced to its base or normal form in place. Stops at the
// first refusal, whose message names the setting as the face does and never shows its value. An
// empty address is left as it is (a face asks for it or refuses it itself).
Status CheckSettings(const FieldOf& fieldOf);

// Cleans and checks one value of `setting` as CheckSettings does, naming it `name`: for a value a
// face takes alone, such as an answer at a prompt.
Status CheckSetting(const Setting& setting, std::string_view name, std::string& value);

// The field of `setting` in the SWIS server record or the Orvella target of a run, named by the
// form's label in quotes.
SettingField FormField(const Setting& setting, solarwinds::SolarWindsServer& server,
                       installer::OrvellaTarget& target);

}  // namespace orvella::settings
