// What is installed on a server and whether it is complete: the two actions, their properties,
// where they send and how far their assignments reach. Reading it sends queries only, a fixed
// number whatever the number of alert definitions: the alert definitions once, and per action
// title its lookup, then for the action found its properties and its assignments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "solarwinds/client.h"

namespace orvella::installer {

// Settings to compare the installed actions with; an empty one is not compared.
struct GivenSettings {
    std::string appKey;
    std::string apiToken;
    std::string apiUrl;  // as it would be given to install, before the trigger drops a "/"
};

struct AlertRef {
    std::int64_t id = 0;
    std::string name;
};

// How many of the server's alert definitions have the action assigned in its category.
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
};

// Where the action sends, without its query (which carries the token) or any user information.
struct Endpoint {
    std::string scheme;
    std::string host;  // with the port when the URL names one
    std::string path;
};

// A given setting compared with what the action holds.
enum class Comparison { NotGiven, Matches, Differs, Unknown };

struct ActionStatus {
    std::string title;
    std::string category;  // "Trigger" or "Reset"
    // Every action with the title, by ActionID; the first, which install keeps, is the one checked.
    std::vector<std::int64_t> actionIds;

    // This tool's six property names the action has and lacks, in creation order, those it has
    // more than once (two installers at the same time), and those of the four fixed properties
    // whose value is not this tool's.
    std::vector<std::string> presentProperties;
    std::vector<std::string> missingProperties;
    std::vector<std::string> repeatedProperties;
    std::vector<std::string> differingProperties;

    std::optional<Endpoint> endpoint;
    // At most the last four characters of the token and the app key; empty when unknown or too
    // short to show any of it.
    std::string tokenTail;
    std::string appKeyTail;
    // Whether the stored request URL and body have the form this tool writes.
    bool urlAsCreated = false;
    bool bodyAsCreated = false;
    Comparison appKey = Comparison::NotGiven;
    Comparison apiToken = Comparison::NotGiven;
    Comparison apiUrl = Comparison::NotGiven;

    std::optional<Coverage> coverage;  // when the action was found

    bool Found() const { return !actionIds.empty(); }
};

struct IntegrationStatus {
    std::size_t alertDefinitions = 0;
    std::vector<ActionStatus> actions;  // the trigger action, then the reset action

    // One sentence per fault found: not installed, more than one action of a title, properties
    // missing or not this tool's, drift from the given settings, coverage short,
    // duplicate assignments. Empty when the integration is complete.
    std::vector<std::string> Problems() const;
    // True when some action is found but not assigned to every alert definition.
    bool CoverageShort() const;
};

// Reads the integration's state from the server. Fails with the first query's failure text.
Result<IntegrationStatus> CheckIntegration(const solarwinds::SolarWindsClient& client,
                                           const GivenSettings& given);

}  // namespace orvella::installer
