// The entities the stand-in server knows, each with its columns, the keys of its URIs and what
// it does: list its rows, and create, update and erase an instance. This one table drives the
// queries, the URIs and every change, so that an entity is added or changed in one place.
//
// The functions work on SwisData without locking; SwisState holds its mutex around each call.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "swis-server/swis_data.h"

namespace orvella::swis {

// Reads one column (canonical name) of an entity instance; null for a column it lacks.
using Cell = std::function<json(const std::string& column)>;
// Sees one instance; returns false to end the listing.
using RowVisitor = std::function<bool(const Cell& cell)>;
// An instance's key values, in the order of its entity's keys.
using KeyValues = std::vector<std::string>;

// An instance as a URI names it: the URI as given (for messages) and its key values.
struct InstanceAddress {
    std::string_view uri;
    KeyValues keys;
};

struct Entity {
    std::string_view name;
    std::vector<std::string_view> columns;  // what "*" selects, in this order
    std::vector<std::string_view> keys;     // the URI's key properties, in this order
    // Lists each instance's own columns and DisplayName, in order, until `visit` returns false.
    void (*rows)(const SwisData& data, const RowVisitor& visit);
    // The three below are null for entities that clients cannot change.
    // Adds an instance from a JSON object of properties; gives the new instance's key values.
    Outcome<KeyValues> (*create)(SwisData& data, const json& properties);
    Outcome<void> (*update)(SwisData& data, const InstanceAddress& address, const json& properties);
    Outcome<void> (*erase)(SwisData& data, const InstanceAddress& address);
};

// Every entity the server knows.
const std::vector<Entity>& Entities();

}  // namespace orvella::swis
