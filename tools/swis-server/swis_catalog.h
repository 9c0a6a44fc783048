// Finding entities, their columns and instances: the catalog lookups, SWIS URIs, and the scan
// that answers a SWQL query or reads one instance. Pure functions over SwisData; the caller
// holds SwisState's mutex while they read it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "swis-server/swis_entities.h"
#include "swis-server/swql.h"
#include "swis-server/swql_eval.h"

namespace orvella::swis {

// The entity named `name` in any letter case, or null.
const Entity* FindEntity(std::string_view name);
Failure UnknownEntity(std::string_view name);

// "swis://<system>/Orion/<Entity>/<Key>=<value>[,<Key>=<value>...]" taken apart.
struct SwisUri {
    std::string entity;
    std::vector<std::pair<std::string, std::string>> keys;
};
std::optional<SwisUri> ParseSwisUri(std::string_view uri);

// The URI of the instance of `entity` with these key values.
std::string UriOf(const Entity& entity, const KeyValues& keys);

// The entity a URI names and the instance's address; the system id is not used for addressing.
struct ResolvedUri {
    const Entity* entity;
    InstanceAddress address;
};
Outcome<ResolvedUri> ResolveUri(std::string_view uri);

// Calls `visit` with a reader of every column of each instance of `entity`, the inherited Uri,
// DisplayName and InstanceType included, until it returns false.
void ScanRows(const Entity& entity, const SwisData& data, const RowVisitor& visit);

// A query with its entity, columns and parameters resolved, ready to run against the data.
struct PreparedQuery {
    const Entity* entity = nullptr;
    ResolvedQuery resolved;
};
// `parameters` maps the query's @names to values.
Outcome<PreparedQuery> PrepareQuery(const SwqlQuery& query, const json& parameters);
// {"results":[...]} with rows keyed by the selected names as the query spelled them; the server's
// clock is read once for the whole query.
json RunQuery(const PreparedQuery& query, const SwisData& data);

// The instance's columns, inherited ones included, with Description null when it has none.
Outcome<json> ReadInstance(std::string_view uri, const SwisData& data);

}  // namespace orvella::swis
