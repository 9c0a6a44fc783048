// Running a parsed SWQL query over an entity's rows: its names resolved against the entity and
// its parameters bound, then the rows filtered, grouped with their aggregates, ordered and cut to
// TOP. Functions: GETUTCDATE(), ADDSECOND/ADDHOUR/ADDDAY(n, time), and the aggregates COUNT
// (of a column or *), MAX and MIN.
//
// Pure functions over the rows given; the caller holds SwisState's mutex while they run.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "swis-server/swis_entities.h"
#include "swis-server/swql.h"

namespace orvella::swis {

// The canonical name of a column of the queried entity, or nothing when it has none so named.
using ColumnResolver = std::function<std::optional<std::string>(std::string_view name)>;

// A query whose columns are canonical, whose parameters are bound and whose functions are known.
struct ResolvedQuery {
    SwqlQuery query;       // selectAll already expanded into items
    bool grouped = false;  // GROUP BY, or an aggregate in the select list
};

// Fails (BadQuery) on an unknown column, function or parameter, a function with the wrong number
// of arguments, an aggregate outside the select list, or a plain column in the select list of a
// grouped query that is not grouped by.
Outcome<ResolvedQuery> ResolveQuery(SwqlQuery query, const std::vector<std::string_view>& columns,
                                    const ColumnResolver& resolve, const json& parameters);

// Calls `visit` for every row of the entity until it returns false.
using RowScan = std::function<void(const RowVisitor& visit)>;

// The result rows, keyed by the select items' keys; `now` is the server clock's reading for the
// whole query, in microseconds since 1970 UTC.
json RunResolvedQuery(const ResolvedQuery& resolved, const RowScan& scan, std::int64_t now);

}  // namespace orvella::swis
