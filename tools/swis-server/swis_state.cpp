/*
 * Keeps one SwisData behind a mutex and turns entity names and URIs into calls on the catalog's
 * per-entity functions. Work that needs no stored data, such as seeding, reading a document,
 * preparing a query or resolving the URI of an update or delete, is done before the lock is taken,
 * so other threads wait only while the data itself is in use. A failure found in that first part
 * returns with the state untouched. Results are returned by value, so callers can use them after
 * the lock is released.
 */
#include "swis-server/swis_state.h"

#include "swis-server/swis_catalog.h"
#include "swis-server/swis_persistence.h"
#include "swis-server/swis_seed.h"

namespace orvella::swis {
namespace {

Failure notSupported(std::string_view operation, const Entity& entity) {
    return BadRequest(std::string(operation) + " is not supported on " + std::string(entity.name));
}

}  // namespace

SwisState::SwisState(int alerts) {
    Reset(alerts);
}

// Replaces everything, the history and its ID counter included, so numbering starts again from the
// SwisData default.
void SwisState::Reset(int alerts) {
    SwisData seeded;
    for (auto& alert : SeedAlerts(alerts)) seeded.alerts.push_back(std::move(alert));
    std::lock_guard lock(mutex_);
    data_ = std::move(seeded);
}

json SwisState::Dump() const {
    std::lock_guard lock(mutex_);
    return DumpData(data_);
}

Outcome<void> SwisState::Load(const json& document) {
    auto loaded = LoadData(document);
    // Returning before the assignment is what keeps the old state when the document is rejected.
    if (!loaded) return std::unexpected(loaded.error());
    std::lock_guard lock(mutex_);
    data_ = std::move(*loaded);
    return {};
}

Outcome<json> SwisState::Query(const SwqlQuery& query, const json& parameters) const {
    auto prepared = PrepareQuery(query, parameters);
    if (!prepared) return std::unexpected(prepared.error());
    std::lock_guard lock(mutex_);
    return RunQuery(*prepared, data_);
}

Outcome<std::string> SwisState::Create(std::string_view entityName, const json& properties) {
    const Entity* entity = FindEntity(entityName);
    if (!entity) return std::unexpected(UnknownEntity(entityName));
    if (!properties.is_object())
        return std::unexpected(
            BadRequest("The body of Create must be a JSON object of properties"));
    // The entity is known but has no create function, so the message differs from the one for an
    // unknown name.
    if (!entity->create) return std::unexpected(notSupported("Create", *entity));
    std::lock_guard lock(mutex_);
    auto keys = entity->create(data_, properties);
    if (!keys) return std::unexpected(keys.error());
    return UriOf(*entity, *keys);
}

Outcome<json> SwisState::Read(std::string_view uri) const {
    std::lock_guard lock(mutex_);
    return ReadInstance(uri, data_);
}

Outcome<void> SwisState::Update(std::string_view uri, const json& properties) {
    // ResolveUri is not given data_, so it cannot tell whether the instance exists; that is left
    // to the entity's own function, which runs under the lock.
    auto resolved = ResolveUri(uri);
    if (!resolved) return std::unexpected(resolved.error());
    if (!properties.is_object())
        return std::unexpected(BadRequest("The body of an update must be a JSON object"));
    if (!resolved->entity->update)
        return std::unexpected(notSupported("Update", *resolved->entity));
    std::lock_guard lock(mutex_);
    return resolved->entity->update(data_, resolved->address, properties);
}

Outcome<void> SwisState::Delete(std::string_view uri) {
    auto resolved = ResolveUri(uri);
    if (!resolved) return std::unexpected(resolved.error());
    if (!resolved->entity->erase) return std::unexpected(notSupported("Delete", *resolved->entity));
    std::lock_guard lock(mutex_);
    return resolved->entity->erase(data_, resolved->address);
}

void SwisState::RecordHistory(std::vector<HistoryEvent> events) {
    std::lock_guard lock(mutex_);
    data_.history.reserve(data_.history.size() + events.size());
    for (auto& event : events) {
        // Any ID the caller set is overwritten. The lock covers the whole batch, so its IDs are
        // consecutive: with nextHistoryId at 7, two events get 7 and 8 and the counter ends at 9.
        event.AlertHistoryID = data_.nextHistoryId++;
        data_.history.push_back(std::move(event));
    }
}

void SwisState::ClearHistory() {
    std::lock_guard lock(mutex_);
    // nextHistoryId is left alone, so rows recorded next carry on the numbering instead of reusing
    // cleared IDs.
    data_.history.clear();
}

std::optional<json> SwisState::Alert(std::int64_t alertId) const {
    std::lock_guard lock(mutex_);
    for (const auto& alert : data_.alerts) {
        // SwqlEquals also matches numeric text, so an AlertID held as "5" is found for 5. at()
        // throws when the key is absent, so each stored alert must have an AlertID.
        if (SwqlEquals(alert.at("AlertID"), json(alertId))) return alert;
    }
    return std::nullopt;
}

std::vector<ActionToRun> SwisState::AssignedActions(std::int64_t alertId,
                                                    std::string_view category) const {
    std::lock_guard lock(mutex_);
    std::vector<ActionToRun> result;
    for (const auto& [id, assignment] : data_.assignments) {
        if (assignment.ParentID != alertId ||
            !EqualsIgnoringCase(assignment.CategoryType, category) ||
            !EqualsIgnoringCase(assignment.EnvironmentType, "Alerting"))
            continue;
        auto action = data_.actions.find(assignment.ActionID);
        // An assignment whose action is not in the data is skipped, not reported.
        if (action == data_.actions.end()) continue;
        ActionToRun run{action->second, {}};
        for (const auto& property : data_.properties) {
            // Properties are joined to the action by ActionID; if two share a name, the later one
            // in data_.properties wins.
            if (property.ActionID == assignment.ActionID)
                run.properties[property.PropertyName] = property.PropertyValue;
        }
        result.push_back(std::move(run));
    }
    return result;
}

}  // namespace orvella::swis
