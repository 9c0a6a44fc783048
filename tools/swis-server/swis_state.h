// The stand-in server's state and the SWIS operations on it: query, and create, read, update and
// delete by URI, over the entities of the catalog (swis_entities.h).
//
// Thread-safety: every public member may be called from any thread; one mutex guards the data,
// so each operation sees and leaves it whole (concurrent creations get distinct IDs).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "swis-server/swis_data.h"
#include "swis-server/swql.h"

namespace orvella::swis {

// What running the actions of one alert needs: the action and its properties by name.
struct ActionToRun {
    Action action;
    std::map<std::string, std::string> properties;
};

class SwisState {
  public:
    // Starts with `alerts` seeded alert definitions.
    explicit SwisState(int alerts = 0);

    void Reset(int alerts);
    // The whole state as {"alerts","actions","properties","assignments","history"}.
    json Dump() const;
    // Replaces the whole state; a malformed document leaves the state unchanged.
    Outcome<void> Load(const json& document);

    // Rows of the query keyed by the selected names; `parameters` maps @names to values.
    Outcome<json> Query(const SwqlQuery& query, const json& parameters) const;
    // The new entity's URI.
    Outcome<std::string> Create(std::string_view entity, const json& properties);
    Outcome<json> Read(std::string_view uri) const;
    Outcome<void> Update(std::string_view uri, const json& properties);
    // Deleting an action also removes its properties and assignments.
    Outcome<void> Delete(std::string_view uri);

    // Appends rows to Orion.AlertHistory, each with the next AlertHistoryID.
    void RecordHistory(std::vector<HistoryEvent> events);
    void ClearHistory();

    std::optional<json> Alert(std::int64_t alertId) const;
    // The actions assigned to `alertId` in `category` ("Trigger" or "Reset"), in assignment order.
    std::vector<ActionToRun> AssignedActions(std::int64_t alertId, std::string_view category) const;

  private:
    mutable std::mutex mutex_;
    SwisData data_;
};

}  // namespace orvella::swis
