/*
 * Checks and rewrites a parsed query once, then evaluates it row by row. ResolveQuery expands
 * SELECT * and, through Resolver, replaces column names and parameters in place; evaluation relies
 * on this, since it indexes call arguments without counting them and would read an unbound
 * parameter as null. RunResolvedQuery works out constant calls in WHERE and hands the scan to
 * runPlain or runGrouped. Both filter with holds and pass finished rows through OrderedRows, which
 * applies ORDER BY and TOP; the plain path feeds it during the scan, the grouped path afterwards,
 * when the accumulators are complete. A single `now` is handed down throughout, so GETUTCDATE()
 * cannot change between rows.
 */
#include "swis-server/swql_eval.h"

#include <algorithm>
#include <map>

namespace orvella::swis {
namespace {

using Kind = Expression::Kind;

Failure badQuery(std::string message) {
    return {FailureKind::BadQuery, std::move(message)};
}

// Date functions: how many microseconds one step of each adds.
std::optional<std::int64_t> dateStep(std::string_view name) {
    if (EqualsIgnoringCase(name, "ADDSECOND")) return 1'000'000LL;
    if (EqualsIgnoringCase(name, "ADDHOUR")) return 3'600'000'000LL;
    if (EqualsIgnoringCase(name, "ADDDAY")) return 86'400'000'000LL;
    return std::nullopt;
}

bool isAggregateName(std::string_view name) {
    return EqualsIgnoringCase(name, "COUNT") || EqualsIgnoringCase(name, "MAX") ||
           EqualsIgnoringCase(name, "MIN");
}

// Looks at the outermost call alone. That is enough, because Resolver rejects an aggregate nested
// inside another call.
bool isAggregate(const Expression& e) {
    return e.kind == Kind::Call && isAggregateName(e.name);
}

// The number of arguments a known function takes, or nothing for an unknown one.
std::optional<std::size_t> arity(std::string_view name) {
    if (EqualsIgnoringCase(name, "GETUTCDATE")) return 0;
    // dateStep doubles as the list of two-argument date functions, so a name added there is
    // accepted here and computed by dateFunction without further changes.
    if (dateStep(name)) return 2;
    if (isAggregateName(name)) return 1;
    return std::nullopt;
}

// Searches call arguments to any depth. Literals and GETUTCDATE() have no arguments and give
// false; COUNT(*) gives true, because its star is held as a column.
bool mentionsColumn(const Expression& e) {
    if (e.kind == Kind::Column) return true;
    return std::ranges::any_of(e.arguments, mentionsColumn);
}

// Rewrites an expression tree in place so that evaluation needs neither the column resolver nor
// the parameters. Both are held by reference and must outlive the Resolver, which lives only
// inside ResolveQuery.
class Resolver {
  public:
    Resolver(const ColumnResolver& resolve, const json& parameters)
        : resolve_(resolve), parameters_(parameters) {}

    // `aggregateAllowed`: whether this place may hold an aggregate (the top of a select item).
    Outcome<void> run(Expression& e, bool aggregateAllowed) {
        switch (e.kind) {
            case Kind::Literal:
                return {};
            case Kind::Parameter:
                return bind(e);
            case Kind::Column:
                return column(e);
            case Kind::Call:
                return call(e, aggregateAllowed);
        }
        return {};
    }

  private:
    Outcome<void> bind(Expression& e) {
        // Parameters that are not a JSON object count as having no members, so a query using an
        // @parameter then fails with the message below instead of being looked up.
        const json* bound = parameters_.is_object() ? Member(parameters_, e.name) : nullptr;
        if (!bound) return std::unexpected(badQuery("Parameter @" + e.name + " is not defined"));
        // From here on the parameter is an ordinary literal. Its `text` stays as written, which
        // groupedBy and the default result keys depend on.
        e.kind = Kind::Literal;
        e.literal = *bound;
        return {};
    }

    Outcome<void> column(Expression& e) {
        auto canonical = resolve_(e.name);
        if (!canonical) return std::unexpected(badQuery("Cannot resolve property " + e.name));
        e.name = *canonical;
        return {};
    }

    Outcome<void> call(Expression& e, bool aggregateAllowed) {
        auto count = arity(e.name);
        if (!count) return std::unexpected(badQuery("Unknown function " + e.name));
        // dateFunction and Accumulator::add index `arguments` directly, so a wrong count has to be
        // stopped here.
        if (e.arguments.size() != *count)
            return std::unexpected(
                badQuery("Function " + e.name + " takes " + std::to_string(*count) + " arguments"));
        bool aggregate = isAggregateName(e.name);
        if (aggregate && !aggregateAllowed)
            return std::unexpected(badQuery("An aggregate may not appear here: " + e.text));
        for (auto& argument : e.arguments) {
            bool star = argument.kind == Kind::Column && argument.name == "*";
            // The star is a marker for COUNT, not a column name, so it skips resolution. In MAX(*)
            // it goes to the column resolver like any other name.
            if (star && EqualsIgnoringCase(e.name, "COUNT")) continue;
            // Passing false makes nested aggregates such as MAX(COUNT(x)) fail, even where an
            // outer aggregate is allowed.
            if (auto done = run(argument, false); !done) return done;
        }
        return {};
    }

    const ColumnResolver& resolve_;
    const json& parameters_;
};

json evaluate(const Expression& e, const Cell& cell, std::int64_t now);

json dateFunction(const Expression& e, const Cell& cell, std::int64_t now) {
    if (EqualsIgnoringCase(e.name, "GETUTCDATE")) return FormatSwqlTime(now);
    auto steps = SwqlNumber(evaluate(e.arguments[0], cell, now));
    auto time = SwqlTime(evaluate(e.arguments[1], cell, now));
    // A null or unreadable argument makes the whole result null, and a WHERE comparison with null
    // does not hold, so such a row is filtered out rather than reported as an error.
    if (!steps || !time) return nullptr;
    // Steps may be fractional: ADDHOUR(0.5, t) adds 0.5 * 3,600,000,000 = 1,800,000,000
    // microseconds, or 30 minutes. The cast drops any part of a microsecond.
    return FormatSwqlTime(*time + static_cast<std::int64_t>(*steps * *dateStep(e.name)));
}

// Expects a resolved expression that is not an aggregate: every call goes to dateFunction, while
// aggregates are worked out by Accumulator.
json evaluate(const Expression& e, const Cell& cell, std::int64_t now) {
    switch (e.kind) {
        case Kind::Literal:
            return e.literal;
        case Kind::Column:
            return cell(e.name);
        case Kind::Call:
            return dateFunction(e, cell, now);
        case Kind::Parameter:
            break;  // bound when resolved
    }
    return nullptr;
}

// SwqlCompare adds the equality of times spelled differently: '2024-05-01 10:20:30' and
// '2024-05-01T10:20:30Z' differ as text but are the same moment. An empty comparison result does
// not equal 0, so null still matches nothing.
bool equal(const json& a, const json& b) {
    return SwqlEquals(a, b) || SwqlCompare(a, b) == 0;
}

bool holds(const Condition& condition, const Cell& cell, std::int64_t now) {
    json left = evaluate(condition.left, cell, now);
    if (condition.op == "IN") {
        return std::ranges::any_of(condition.right, [&](const Expression& value) {
            return equal(left, evaluate(value, cell, now));
        });
    }
    json right = evaluate(condition.right[0], cell, now);
    if (condition.op == "=") return equal(left, right);
    auto order = SwqlCompare(left, right);
    // Tested before the check for a missing order, because a text and a number have no order yet
    // do differ. Null is excluded by hand: a null column satisfies neither = nor <>.
    if (condition.op == "<>") return !left.is_null() && !right.is_null() && !equal(left, right);
    if (!order) return false;
    if (condition.op == "<") return *order < 0;
    if (condition.op == "<=") return *order <= 0;
    if (condition.op == ">") return *order > 0;
    return *order >= 0;  // ">="
}

// One aggregate's running value over the rows of a group.
struct Accumulator {
    std::int64_t count = 0;
    json best;

    void add(const Expression& aggregate, const Cell& cell, std::int64_t now) {
        const Expression& argument = aggregate.arguments[0];
        // COUNT(*) counts rows whatever they hold, whereas the path below skips nulls. Over the
        // values 3, null, 7, COUNT(*) gives 3, COUNT of the column 2 and MAX 7.
        if (argument.kind == Kind::Column && argument.name == "*") {
            ++count;
            return;
        }
        json value = evaluate(argument, cell, now);
        if (value.is_null()) return;
        ++count;
        bool max = EqualsIgnoringCase(aggregate.name, "MAX");
        // The first non-null value is given an order that always wins, since SwqlCompare has no
        // answer against the initial null. Later values that do not compare with `best` leave it
        // unchanged.
        auto order = best.is_null() ? std::optional<int>(max ? 1 : -1) : SwqlCompare(value, best);
        if (order && (max ? *order > 0 : *order < 0)) best = std::move(value);
    }

    json result(const Expression& aggregate) const {
        // MAX or MIN over no non-null values returns the initial null, while COUNT returns 0.
        return EqualsIgnoringCase(aggregate.name, "COUNT") ? json(count) : best;
    }
};

struct Group {
    json row = json::object();  // the values of the non-aggregate items, from the group's first row
    // Lines up with query.items by index; slots of non-aggregate items go unused. Empty means that
    // no row has reached the group yet, which runGrouped tests.
    std::vector<Accumulator> accumulators;  // one per select item
};

// Ascending order with nulls first, as SQL Server sorts; ties keep the rows' scan order.
bool comesBefore(const std::vector<json>& a, const std::vector<json>& b,
                 const std::vector<OrderItem>& order) {
    for (std::size_t i = 0; i < order.size(); ++i) {
        int c = 0;
        if (a[i].is_null() != b[i].is_null()) {
            c = a[i].is_null() ? -1 : 1;
        } else {
            c = SwqlCompare(a[i], b[i]).value_or(0);
        }
        // The first key that differs decides. DESC reverses the null rule as well, putting nulls
        // last.
        if (c != 0) return order[i].descending ? c > 0 : c < 0;
    }
    return false;
}

// Rows kept in ORDER BY order, at most `top` of them: a row that cannot be among the first
// `top` is dropped at once, so that TOP 1 over many rows holds one row.
class OrderedRows {
  public:
    OrderedRows(const std::vector<OrderItem>& order, std::optional<std::int64_t> top)
        : order_(order), top_(top) {}

    // Without TOP this is never true. With TOP 0 it is true from the start, which ends an
    // unordered plain scan at its first row.
    bool full() const { return top_ && static_cast<std::int64_t>(rows_.size()) >= *top_; }

    // Whether a row with these sort keys would be kept.
    bool wants(const std::vector<json>& keys) const {
        // Must come first: with TOP 0, full() is true while rows_ is empty, and calling back() on
        // an empty vector is undefined.
        if (top_ && *top_ <= 0) return false;
        return !full() || comesBefore(keys, rows_.back().keys, order_);
    }

    void add(std::vector<json> keys, json row) {
        // upper_bound lands after equal keys, which keeps ties in arrival order. With TOP 2 and
        // ascending keys 5, 3, 4, the rows go from [5] to [3, 5], then 4 is inserted and 5
        // dropped, leaving [3, 4].
        auto at = std::upper_bound(rows_.begin(), rows_.end(), keys,
                                   [&](const std::vector<json>& k, const Entry& e) {
                                       return comesBefore(k, e.keys, order_);
                                   });
        rows_.insert(at, Entry{std::move(keys), std::move(row)});
        if (top_ && static_cast<std::int64_t>(rows_.size()) > *top_) rows_.pop_back();
    }

    // Moves the rows out, so it is meant to be called once, at the end.
    json take() {
        json results = json::array();
        for (auto& entry : rows_) results.push_back(std::move(entry.row));
        return results;
    }

  private:
    struct Entry {
        std::vector<json> keys;
        json row;
    };
    const std::vector<OrderItem>& order_;
    std::optional<std::int64_t> top_;
    std::vector<Entry> rows_;
};

json outputRow(const std::vector<SelectItem>& items, const Cell& cell, std::int64_t now) {
    json row = json::object();
    for (const auto& item : items) row[item.key] = evaluate(item.expression, cell, now);
    return row;
}

// The sort keys of a row: in a plain query ORDER BY items are evaluated on the row itself (a
// select item's key stands for its expression); in a grouped one they name select items.
std::vector<json> sortKeys(const SwqlQuery& query, const Cell& cell, std::int64_t now) {
    std::vector<json> keys;
    for (const auto& item : query.orderBy) keys.push_back(evaluate(item.expression, cell, now));
    return keys;
}

std::vector<json> groupSortKeys(const SwqlQuery& query, const json& row) {
    std::vector<json> keys;
    for (const auto& item : query.orderBy) {
        const json* named = Member(row, item.expression.text);
        keys.push_back(named ? *named : json());
    }
    return keys;
}

json runPlain(const SwqlQuery& query, const RowScan& scan, std::int64_t now) {
    OrderedRows rows(query.orderBy, query.top);
    scan([&](const Cell& cell) {
        // Without ORDER BY the first matching rows are the answer, so the scan can stop. With
        // ORDER BY it must go on, since a later row may sort ahead of those kept.
        if (query.orderBy.empty() && rows.full()) return false;
        for (const auto& condition : query.where) {
            if (!holds(condition, cell, now)) return true;
        }
        auto keys = sortKeys(query, cell, now);
        // Asking first avoids building an output row that would be dropped at once.
        if (rows.wants(keys)) rows.add(std::move(keys), outputRow(query.items, cell, now));
        return true;
    });
    return rows.take();
}

json runGrouped(const SwqlQuery& query, const RowScan& scan, std::int64_t now) {
    std::map<std::vector<json>, Group> groups;
    if (query.groupBy.empty()) groups[{}];  // aggregates over no rows still give one row
    scan([&](const Cell& cell) {
        for (const auto& condition : query.where) {
            if (!holds(condition, cell, now)) return true;
        }
        std::vector<json> key;
        for (const auto& e : query.groupBy) key.push_back(evaluate(e, cell, now));
        auto [at, fresh] = groups.try_emplace(std::move(key));
        Group& group = at->second;
        // The group made in advance for a query without GROUP BY is not `fresh` when its first row
        // arrives; its empty accumulators show that it still needs setting up.
        if (fresh || group.accumulators.empty()) {
            group.accumulators.resize(query.items.size());
            for (const auto& item : query.items) {
                // One row can speak for the group because ResolveQuery admits only plain items
                // that are grouped by or free of columns.
                if (!isAggregate(item.expression))
                    group.row[item.key] = evaluate(item.expression, cell, now);
            }
        }
        for (std::size_t i = 0; i < query.items.size(); ++i) {
            if (isAggregate(query.items[i].expression))
                group.accumulators[i].add(query.items[i].expression, cell, now);
        }
        return true;
    });
    Cell none = [](const std::string&) { return json(); };
    OrderedRows rows(query.orderBy, query.top);
    // The map yields groups in key order, not scan order, so that order also settles ties and
    // queries without ORDER BY.
    for (auto& [key, group] : groups) {
        // Changes nothing for groups that received rows. For the one made in advance it supplies
        // untouched accumulators, so COUNT(*) over no matches yields 0.
        group.accumulators.resize(query.items.size());
        for (std::size_t i = 0; i < query.items.size(); ++i) {
            const Expression& e = query.items[i].expression;
            if (isAggregate(e)) {
                group.row[query.items[i].key] = group.accumulators[i].result(e);
            } else if (!group.row.contains(query.items[i].key)) {
                group.row[query.items[i].key] = evaluate(e, none, now);  // no row: constants only
            }
        }
        auto keys = groupSortKeys(query, group.row);
        if (rows.wants(keys)) rows.add(std::move(keys), std::move(group.row));
    }
    return rows.take();
}

// Whether a plain select item of a grouped query is allowed: grouped by, or free of columns.
bool groupedBy(const Expression& item, const std::vector<Expression>& groupBy) {
    if (!mentionsColumn(item)) return true;
    return std::ranges::any_of(groupBy, [&](const Expression& g) {
        // Columns match by their canonical names, other expressions by their text, in which
        // spacing counts: ADDDAY(1,T) does not match GROUP BY ADDDAY(1, T).
        return (g.kind == Kind::Column && item.kind == Kind::Column &&
                EqualsIgnoringCase(g.name, item.name)) ||
               EqualsIgnoringCase(g.text, item.text);
    });
}

}  // namespace

Outcome<ResolvedQuery> ResolveQuery(SwqlQuery query, const std::vector<std::string_view>& columns,
                                    const ColumnResolver& resolve, const json& parameters) {
    if (query.selectAll) {
        std::vector<SelectItem> all;
        for (auto column : columns) {
            std::string name(column);
            all.push_back({{Kind::Column, name, {}, {}, name}, name});
        }
        all.insert(all.end(), query.items.begin(), query.items.end());
        query.items = std::move(all);
        query.selectAll = false;
    }
    Resolver resolver(resolve, parameters);
    ResolvedQuery resolved;
    // Select items are resolved before ORDER BY, which copies their expressions and needs to know
    // whether the query is grouped.
    for (auto& item : query.items) {
        if (auto done = resolver.run(item.expression, true); !done)
            return std::unexpected(done.error());
        resolved.grouped = resolved.grouped || isAggregate(item.expression);
    }
    for (auto& condition : query.where) {
        if (auto done = resolver.run(condition.left, false); !done)
            return std::unexpected(done.error());
        for (auto& value : condition.right) {
            if (auto done = resolver.run(value, false); !done) return std::unexpected(done.error());
        }
    }
    for (auto& e : query.groupBy) {
        if (auto done = resolver.run(e, false); !done) return std::unexpected(done.error());
    }
    resolved.grouped = resolved.grouped || !query.groupBy.empty();
    for (auto& item : query.orderBy) {
        // Select keys are tried before entity columns, so in SELECT a AS b ... ORDER BY b the rows
        // sort by a, even if the entity has a column b.
        auto named = std::ranges::find_if(query.items, [&](const SelectItem& s) {
            return item.expression.kind == Kind::Column &&
                   EqualsIgnoringCase(s.key, item.expression.text);
        });
        if (named != query.items.end()) {
            // A plain query evaluates its sort keys on the scanned row, where an alias means
            // nothing, so the item's expression takes its place. A grouped query keeps the name
            // for groupSortKeys to look up in the finished row.
            if (!resolved.grouped) item.expression = named->expression;
            continue;
        }
        if (resolved.grouped)
            return std::unexpected(badQuery("ORDER BY of a grouped query must name a select item"));
        if (auto done = resolver.run(item.expression, false); !done)
            return std::unexpected(done.error());
    }
    // Runs last, because it needs the final `grouped` flag and canonical names on both sides.
    for (const auto& item : query.items) {
        if (resolved.grouped && !isAggregate(item.expression) &&
            !groupedBy(item.expression, query.groupBy)) {
            return std::unexpected(
                badQuery("Column '" + item.expression.text +
                         "' is invalid in the select list because it is not contained in either "
                         "an aggregate function or the GROUP BY clause"));
        }
    }
    resolved.query = std::move(query);
    return resolved;
}

json RunResolvedQuery(const ResolvedQuery& resolved, const RowScan& scan, std::int64_t now) {
    // A window such as ADDHOUR(-24, GETUTCDATE()) is the same for every row: worked out once, not
    // once per row of a long history.
    SwqlQuery query = resolved.query;
    Cell none = [](const std::string&) { return json(); };
    auto fold = [&](Expression& e) {
        // A call that involves a column, such as ADDHOUR(1, T), is left whole and evaluated for
        // each row.
        if (e.kind == Kind::Call && !isAggregate(e) && !mentionsColumn(e))
            e = {Kind::Literal, {}, evaluate(e, none, now), {}, e.text};
    };
    for (auto& condition : query.where) {
        fold(condition.left);
        for (auto& value : condition.right) fold(value);
    }
    return resolved.grouped ? runGrouped(query, scan, now) : runPlain(query, scan, now);
}

}  // namespace orvella::swis
