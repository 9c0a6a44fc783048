// How an action found on the server compares with what this tool creates. Reading its stored
// properties needs no settings; comparing them with the settings of a run says which of app key,
// API token and endpoint differ, without ever putting a value into the result. The install uses it
// to refuse a re-install whose settings differ from the installed ones; `status` to report them.
//
// JudgeAction is the one judge of whether an action of this tool's title delivers: `status`
// reports its verdict, and the install repairs what it names and reads it again after writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "installer/orvella_target.h"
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
    // The URL or body is this tool's only once its line ends are made this tool's (a CR LF left
    // by an edit in the server's console): no drift, but not what this tool writes either.
    bool urlLineEnds = false;
    bool bodyLineEnds = false;
};

ActionContents ReadActionContents(const std::vector<solarwinds::ActionPropertyRow>& properties,
                                  bool reset);

// Settings to compare with; one left empty is not compared.
struct ExpectedSettings {
    std::optional<std::string> appKey;
    std::optional<std::string> token;
    std::optional<std::string> apiUrl;  // the Orvella API URL as given, before the trigger's trim
};

// What an empty setting of a target stands for: an install compares every setting (an empty app
// key is the one its actions are written with); `status` compares only the settings given.
enum class EmptySetting { Compared, NotGiven };

// The settings of `target` to compare stored values with.
ExpectedSettings ExpectedFrom(const OrvellaTarget& target, EmptySetting empty);

// Which stored values differ. A property the action lacks differs from nothing: completing the
// action writes it from the run's settings.
struct SettingsDrift {
    bool appKey = false;
    bool token = false;
    bool endpoint = false;
    bool url = false;         // the request URL is not of the form this tool writes
    bool body = false;        // the request body is not this tool's body
    bool actionType = false;  // the action is not one that sends an HTTP request

    bool Any() const { return appKey || token || endpoint || url || body || actionType; }
    SettingsDrift& operator|=(const SettingsDrift& other);
    friend bool operator==(const SettingsDrift&, const SettingsDrift&) = default;
};

SettingsDrift CompareAction(const ActionContents& contents, const ExpectedSettings& expected,
                            bool reset);

// One sentence naming what differs, never a value, and how to replace the actions: "Existing
// Orvella actions were installed with a different app key and API token; run install --replace
// to replace them".
std::string DriftMessage(const SettingsDrift& drift);

// ---- The verdict on one action

// The action type that sends an HTTP request, compared without regard to letter case.
inline constexpr std::string_view kHttpActionType = "SendHttpRequest";
// The environment type of an assignment that runs when its alert does.
inline constexpr std::string_view kAlertingEnvironment = "Alerting";

struct AlertRef {
    std::int64_t id = 0;
    std::string name;
};

// How many of the server's alert definitions have the action assigned in its category, counting
// only assignments of the alerting environment.
struct Coverage {
    static constexpr std::size_t kListed = 10;  // alert definitions listed by name at most

    std::size_t assigned = 0;
    std::size_t total = 0;
    std::vector<AlertRef> missing;  // the first kListed without the assignment, by ID
    std::size_t moreMissing = 0;
    struct Duplicate {
        AlertRef alert;
        std::size_t assignments = 0;
    };
    std::vector<Duplicate> duplicates;  // the first kListed assigned more than once, by ID
    std::size_t moreDuplicates = 0;
    // Assignments in the category whose environment type is another: they never run.
    std::size_t otherEnvironment = 0;
};

// Everything read of one action: its record from the title lookup, its properties and its
// assignments.
struct ActionReading {
    std::int64_t actionId = 0;
    std::string actionType;
    bool enabled = false;
    std::vector<solarwinds::ActionPropertyRow> properties;
    std::vector<solarwinds::GetActionAssignmentsResponseItem> assignments;
};

struct ActionVerdict {
    bool enabled = false;
    std::string actionType;  // as stored
    bool httpRequest = false;
    ActionContents contents;
    // Those of the four fixed properties present whose value is not this tool's.
    std::vector<std::string> differingFixed;
    // Why no request can go to the stored URL ("without a scheme or host", "whose scheme is not
    // http or https", "whose host is not valid"); empty when one can, or when there is no URL.
    std::string urlFault;
    SettingsDrift drift;  // from the settings judged against
    Coverage coverage;

    // One sentence per fault, each starting with `title`: disabled, another type, properties
    // missing, repeated or not this tool's, a URL no request can go to, an empty access token or
    // app key, drift, coverage short, duplicate assignments. Empty when the action is complete.
    std::vector<std::string> Problems(std::string_view title) const;
    // Those of the problems that stop or change delivery: all but repeated properties and
    // assignments made twice, which another installer at work on the same server may leave for a
    // moment and remove itself. Empty when the action delivers.
    std::vector<std::string> DeliveryProblems(std::string_view title) const;
    bool Delivers() const { return DeliveryProblems({}).empty(); }

  private:
    std::vector<std::string> listProblems(std::string_view title, bool deliveryOnly) const;
};

// Judges one action of the kind `reset` against `expected` (settings left empty are not compared)
// and the server's alert definitions, sorted by ID.
ActionVerdict JudgeAction(const ActionReading& reading, bool reset,
                          const ExpectedSettings& expected, const std::vector<AlertRef>& alerts);

}  // namespace orvella::installer
