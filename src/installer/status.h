// What is installed on a server and whether it is complete: the two actions, their properties,
// where they send, how far their assignments reach and what the server recorded of their runs.
// Reading it sends queries only, a fixed number whatever the number of alert definitions and of
// history rows: the alert definitions once, per action title its lookup, then for the action
// found its properties and its assignments, and the deliveries (status_deliveries.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "installer/action_check.h"
#include "installer/endpoint.h"
#include "installer/orvella_target.h"
#include "installer/status_deliveries.h"
#include "solarwinds/client.h"

namespace orvella::installer {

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

    // Whether the action runs at all: enabled, and of the type that sends an HTTP request.
    bool enabled = false;
    std::string actionType;

    std::optional<Coverage> coverage;  // when the action was found
    // The judge's verdict on the first action, when one was found; its problems are the
    // action's part of IntegrationStatus::Problems.
    std::optional<ActionVerdict> verdict;
    // What the server recorded of the action's runs, when the action was found and the history
    // could be read.
    std::optional<Deliveries> deliveries;

    bool Found() const { return !actionIds.empty(); }
};

struct IntegrationStatus {
    std::size_t alertDefinitions = 0;
    std::vector<ActionStatus> actions;  // the trigger action, then the reset action
    // Why the deliveries could not be read (the server refused or failed the history query);
    // empty when they were, or when no action was found.
    std::string deliveriesUnread;

    // One sentence per fault found: not installed, more than one action of a title, the
    // verdict's problems of each action found (ActionVerdict::Problems), and an action whose
    // latest recorded run failed. Empty when the integration is complete.
    std::vector<std::string> Problems() const;
    // True when some action is found but not assigned to every alert definition.
    bool CoverageShort() const;
};

// Reads the integration's state from the server and compares the actions with the settings
// `given`, of which an empty one is not compared (the endpoint as it would be given to install).
// The deliveries are read within `window`; their failure is no failure of the check
// (IntegrationStatus::deliveriesUnread). Fails with the first other query's failure text.
Result<IntegrationStatus> CheckIntegration(const solarwinds::SolarWindsClient& client,
                                           const OrvellaTarget& given,
                                           const solarwinds::HistoryWindow& window = {});

}  // namespace orvella::installer
