// How an action found on the server compares with what this tool creates. Reading its stored
// properties needs no settings; comparing them with the settings of a run says which of app key,
// API token and endpoint differ, without ever putting a value into the result. The install uses it
// to refuse a re-install whose settings differ from the installed ones; `status` to report them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "solarwinds/client.h"

namespace orvella::installer {

// What an action's stored properties say.
struct ActionContents {
    // This tool's six property names that the action lacks, in creation order.
    std::vector<std::string> missing;
    // Names that the action carries more than once (compared without regard to letter case).
    std::vector<std::string> duplicated;
    // HttpRequestUrl and HttpRequestBody as stored (the first row listed of each), when present.
    std::optional<std::string> url;
    std::optional<std::string> body;
    // Read from `url` when it has this tool's form "<endpoint>/solarwinds/alerts?access_token=<t>":
    // the endpoint as stored and the token, percent-decoded.
    std::optional<std::string> endpoint;
    std::optional<std::string> token;
    // Read from `body` when it is this tool's body for the action's kind: its app key.
    std::optional<std::string> appKey;
};

ActionContents ReadActionContents(const std::vector<solarwinds::ActionPropertyRow>& properties,
                                  bool reset);

// Settings to compare with; one left empty is not compared.
struct ExpectedSettings {
    std::optional<std::string> appKey;
    std::optional<std::string> token;
    std::optional<std::string> apiUrl;  // the Orvella API URL as given, before the trigger's trim
};

// The three settings of a run.
ExpectedSettings ExpectedFrom(const solarwinds::SolarWindsClient& settings);

// Which stored values differ. A property the action lacks differs from nothing: completing the
// action writes it from the run's settings.
struct SettingsDrift {
    bool appKey = false;
    bool token = false;
    bool endpoint = false;
    bool url = false;   // the request URL is not of the form this tool writes
    bool body = false;  // the request body is not this tool's body

    bool Any() const { return appKey || token || endpoint || url || body; }
    SettingsDrift& operator|=(const SettingsDrift& other);
    friend bool operator==(const SettingsDrift&, const SettingsDrift&) = default;
};

SettingsDrift CompareAction(const ActionContents& contents, const ExpectedSettings& expected,
                            bool reset);

// One sentence naming what differs, never a value, and how to replace the actions: "Existing
// Orvella actions were installed with a different app key and API token; run install --replace
// to replace them".
std::string DriftMessage(const SettingsDrift& drift);

}  // namespace orvella::installer
