// What an action is made of: the six properties an install writes, from the Orvella target.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "installer/orvella_target.h"

namespace orvella::installer {

struct ActionProperty {
    std::string name;
    std::string value;
};

// The body the server posts to the Orvella endpoint when the alert fires (or, with `reset`,
// resets), its macros filled in by the server. `appKey` goes in as JSON string content.
std::string RequestBody(std::string_view appKey, bool reset);

// "<base>/solarwinds/alerts?access_token=<token>", the token percent-encoded as a query value.
std::string RequestUrl(std::string_view base, std::string_view token);

// Where a property's value comes from: fixed, or the request URL or body made from a run's
// settings.
enum class PropertySource { Fixed, RequestUrl, RequestBody };

struct PropertyDefinition {
    std::string_view name;
    PropertySource source;
    std::string_view fixedValue;  // with PropertySource::Fixed
};

// The six properties of this tool's actions, in the order they are created: the one list of their
// names and fixed values that creating, judging, completing and reporting an action read.
inline constexpr std::array<PropertyDefinition, 6> kActionProperties{{
    {"executionIfAknowledge", PropertySource::Fixed, "True"},
    {"executionRepeatTimeSpan", PropertySource::Fixed, "0"},
    {"HttpRequestBody", PropertySource::RequestBody, {}},
    {"ContentType", PropertySource::Fixed, "application/json"},
    {"HttpRequestMethod", PropertySource::Fixed, "2"},
    {"HttpRequestUrl", PropertySource::RequestUrl, {}},
}};
inline constexpr std::string_view kRequestBodyProperty = kActionProperties[2].name;
inline constexpr std::string_view kRequestUrlProperty = kActionProperties[5].name;

// The six properties of a new action, in the order they are created. Both actions send to the
// same endpoint, the Orvella API URL in its normal form (NormalizeEndpoint).
std::vector<ActionProperty> ActionProperties(const OrvellaTarget& target, bool reset);

}  // namespace orvella::installer
