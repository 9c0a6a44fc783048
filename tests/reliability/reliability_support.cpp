/*
 * Builds the command lines and the list of variables to remove for a run of the program, and
 * judges the server's state, given as JSON tables of rows, after it. The two judging functions
 * collect each problem they find into one string instead of stopping at the first, so a failed
 * test shows the whole picture. Rows are joined by ActionID, and a table or member that a check
 * needs but the state lacks makes `at` throw rather than count as a problem. WaitUntilIdle belongs
 * before the state is read.
 */
#include "reliability/reliability_support.h"

#include <map>
#include <set>
#include <thread>

namespace orvella::reliability {

using nlohmann::json;

std::vector<std::string> VariablesRemovedFor(const std::vector<std::string>& env) {
    std::vector<std::string> names = {
        "HTTP_PROXY", "HTTPS_PROXY",        "http_proxy",         "https_proxy",        "NO_PROXY",
        "no_proxy",   "ORVELLA_SW_CA_CERT", "ORVELLA_SW_TIMEOUT", "ORVELLA_SW_PARALLEL"};
    // A variable given in `env` must not be removed again.
    std::erase_if(names, [&env](const std::string& name) {
        // The "=" makes the whole name match: "HTTP_PROXY=x" keeps HTTP_PROXY but not http_proxy,
        // as case counts here.
        for (const auto& entry : env) {
            if (entry.starts_with(name + "=")) return true;
        }
        return false;
    });
    return names;
}

InstallValues ValuesFor(const testing::SwisServerProcess& server) {
    InstallValues values;
    values.url = server.baseUrl();
    values.username = server.adminUser();
    values.password = server.adminPassword();
    return values;
}

std::vector<std::string> InstallArgs(const InstallValues& values) {
    return {"install",       "--sw_server_url", values.url,       "--sw_username", values.username,
            "--sw_password", values.password,   "--ov_api_token", values.token,    "--ov_app_key",
            values.appKey,   "--ov_api_url",    values.apiUrl};
}

std::vector<std::string> UninstallArgs(const InstallValues& values) {
    return {"uninstall",     "--sw_server_url", values.url,     "--sw_username",
            values.username, "--sw_password",   values.password};
}

std::vector<json> RowsWhere(const json& state, const std::string& table, const std::string& key,
                            const json& value) {
    std::vector<json> rows;
    for (const auto& row : state.at(table)) {
        // Rows without `key` are skipped, not an error. The comparison is by JSON type too: the
        // number 7 does not match the string "7".
        if (row.contains(key) && row.at(key) == value) rows.push_back(row);
    }
    return rows;
}

// The first matching row wins, so a duplicate goes unseen here, and an empty value looks the same
// as an absent property.
std::string PropertyValue(const json& state, long long actionId, const std::string& name) {
    for (const auto& row : RowsWhere(state, "properties", "ActionID", actionId)) {
        if (row.at("PropertyName") == name) return row.at("PropertyValue").get<std::string>();
    }
    return {};
}

namespace {

const std::vector<std::string> kPropertyNames = {"executionIfAknowledge", "executionRepeatTimeSpan",
                                                 "HttpRequestBody",       "ContentType",
                                                 "HttpRequestMethod",     "HttpRequestUrl"};

}  // namespace

std::string InstallProblems(const json& state) {
    std::string problems;
    std::map<std::string, long long> ids;
    for (const auto& [title, category] :
         {std::pair{kTriggerTitle, "Trigger"}, std::pair{kResetTitle, "Reset"}}) {
        auto actions = RowsWhere(state, "actions", "Title", title);
        if (actions.size() != 1) {
            problems += std::to_string(actions.size()) + " actions titled '" + title + "'; ";
            // Without a single action there is no id to check against, so this category stays out
            // of `ids` and its assignments are not judged.
            continue;
        }
        long long id = actions.front().at("ActionID").get<long long>();
        ids[category] = id;
        // A multiset, so that a property stored twice is a difference; a set would hide it. Row
        // order does not matter.
        std::multiset<std::string> names;
        for (const auto& row : RowsWhere(state, "properties", "ActionID", id)) {
            names.insert(row.at("PropertyName").get<std::string>());
        }
        if (names != std::multiset<std::string>(kPropertyNames.begin(), kPropertyNames.end())) {
            problems += "'" + title + "' has " + std::to_string(names.size()) + " properties:";
            for (const auto& name : names) problems += " " + name;
            problems += "; ";
        }
    }
    std::map<std::tuple<long long, long long, std::string>, int> assigned;
    for (const auto& row : state.at("assignments")) {
        ++assigned[{row.at("ActionID").get<long long>(), row.at("ParentID").get<long long>(),
                    row.at("CategoryType").get<std::string>()}];
    }
    std::size_t expected = 0;
    for (const auto& alert : state.at("alerts")) {
        long long alertId = alert.at("AlertID").get<long long>();
        for (const auto& [category, id] : ids) {
            ++expected;
            // An absent key yields 0 here, so a missing assignment is reported as well as a
            // repeated one.
            int count = assigned[{id, alertId, category}];
            if (count != 1) {
                problems += "alert " + std::to_string(alertId) + " has " + std::to_string(count) +
                            " " + category + " assignments; ";
            }
        }
    }
    // Catches rows the loop above never looks up, such as those of another action: 3 alerts expect
    // 6 rows, so a seventh is reported. With an action missing or duplicated, `expected` would be
    // too low, hence the test on `ids`.
    if (ids.size() == 2 && state.at("assignments").size() != expected) {
        problems += std::to_string(state.at("assignments").size()) + " assignments, expected " +
                    std::to_string(expected) + "; ";
    }
    return problems;
}

std::string UninstallProblems(const json& state) {
    std::string problems;
    std::set<long long> actions;
    for (const auto& row : state.at("actions")) {
        std::string title = row.at("Title").get<std::string>();
        if (title == kTriggerTitle || title == kResetTitle) {
            problems += "action " + row.at("ActionID").dump() + " '" + title + "' remains; ";
        }
        // Remaining actions of either title are added too, so their rows are not also reported as
        // orphans below.
        actions.insert(row.at("ActionID").get<long long>());
    }
    for (const auto& table : {"properties", "assignments"}) {
        for (const auto& row : state.at(table)) {
            if (!actions.contains(row.at("ActionID").get<long long>())) {
                problems += std::string(table) + " of deleted action " + row.at("ActionID").dump() +
                            " remain; ";
            }
        }
    }
    return problems;
}

// Polls every 50 ms and returns silently at the deadline, so returning does not prove that the
// server is idle.
void WaitUntilIdle(const testing::SwisServerProcess& server, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (server.counters().at("in_flight").get<long long>() == 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace orvella::reliability
