// The install workflow against a recording transport: the exact requests each action's task
// sends, in order. The stand-in server sees the requests of both tasks mixed; the recording splits
// them by action and needs no server.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "installer/action_kinds.h"
#include "installer/alert_actions.h"
#include "installer/workflows.h"
#include "solarwinds/request.h"
#include "workflow_fixture.h"

namespace orvella::installer {
namespace {

using solarwinds::transport::Answer;
using solarwinds::transport::Request;
using solarwinds::transport::Response;

constexpr std::string_view kBase = "https://swis.test:17778";
constexpr std::string_view kJson = "/SolarWinds/InformationService/v3/Json/";
constexpr std::int64_t kRecordedTriggerId = 7;
constexpr std::int64_t kRecordedResetId = 8;

// One request as the server would see it: method, path and query after the service path, body.
struct Recorded {
    std::string line;
    std::optional<std::string> body;
    std::string authorization;
};

// The request's body as JSON; an empty object when it has none.
nlohmann::json bodyOf(const Recorded& request) {
    if (!request.body) return nlohmann::json::object();
    return nlohmann::json::parse(*request.body);
}

Answer ok(std::string body) {
    return Response{200, std::move(body)};
}

std::string query(std::string_view swql) {
    std::string line = "GET Query?query=";
    for (char c : swql) line += c == ' ' ? std::string("%20") : std::string(1, c);
    return line;
}

std::string titleLookup(std::string_view title) {
    return query(fmt::format(
        "SELECT Uri,ActionTypeID,Enabled FROM Orion.Actions WHERE Title = '{}'", title));
}
// The lookup's answer: one enabled HTTP request action with this ID.
std::string foundAction(std::int64_t id) {
    return nlohmann::json{{"results",
                           {{{"Uri", fmt::format("swis://h/Orion/Orion.Actions/ActionID={}", id)},
                             {"ActionTypeID", "SendHttpRequest"},
                             {"Enabled", true}}}}}
        .dump();
}
std::string propertyQuery(std::int64_t id) {
    return query(fmt::format(
        "SELECT PropertyName,PropertyValue,Uri FROM Orion.ActionsProperties WHERE ActionID = {}",
        id));
}
std::string assignmentQuery(std::int64_t id) {
    return query(fmt::format(
        "SELECT ActionAssignmentID,ActionID,ParentID,CategoryType,EnvironmentType,Uri FROM "
        "Orion.ActionsAssignments WHERE ActionID = {}",
        id));
}

// Answers every request through `reply` and records it. Carries one request at a time, so the
// workflow runs its assignment tasks one after another, in the order it posts them.
class RecordingTransport final : public solarwinds::Transport {
  public:
    using Reply = std::function<Answer(const Recorded& request)>;

    explicit RecordingTransport(Reply reply) : reply_(std::move(reply)) {}

    Answer Exchange(const Request& request) override {
        Recorded recorded{
            std::string(request.method) + " " + request.url.substr(kBase.size() + kJson.size()),
            request.body, request.authorization};
        {
            std::lock_guard lock(mutex_);
            recorded_.push_back(recorded);
        }
        return reply_(recorded);
    }
    std::size_t ParallelRequestLimit() const override { return 1; }

    // Every request, in the order they were sent.
    std::vector<Recorded> All() const {
        std::lock_guard lock(mutex_);
        return recorded_;
    }

    // The requests that concern the action titled `title` with ID `id`, in the order they were
    // sent: its lookup and creation, and whatever names its ID in the query or the body. Property
    // and assignment creations are shown with the property's name and the alert's ID.
    std::vector<std::string> SequenceOf(std::string_view title, std::int64_t id) const {
        std::vector<std::string> sequence;
        std::string idInQuery = "ActionID%20=%20" + std::to_string(id);
        for (const auto& r : All()) {
            nlohmann::json body = bodyOf(r);
            bool mine = r.line == titleLookup(title) || body.value("Title", "") == title ||
                        body.value("ActionID", std::int64_t{-1}) == id ||
                        r.line.ends_with(idInQuery);
            if (!mine) continue;
            if (body.contains("PropertyName")) {
                sequence.push_back(r.line + " " + body["PropertyName"].get<std::string>());
            } else if (body.contains("ParentID")) {
                sequence.push_back(r.line + " ParentID=" + body["ParentID"].dump());
            } else {
                sequence.push_back(r.line);
            }
        }
        return sequence;
    }

  private:
    Reply reply_;
    mutable std::mutex mutex_;
    std::vector<Recorded> recorded_;
};

class RecordedRequests : public ::testing::Test {
  protected:
    solarwinds::SolarWindsClient client(RecordingTransport& transport) const {
        return {{.URL = std::string(kBase), .Username = "admin", .Password = "secret"}, transport};
    }
    static inline const OrvellaTarget kTarget{
        .AppKey = "app-key",
        .APIToken = "token",
        .OrvellaApiUrl = "https://integrations.orvella.test/oim"};
    static bool isAlertQuery(const std::string& line) {
        return line == query("SELECT AlertID FROM Orion.AlertConfigurations");
    }
    static constexpr const char* kTwoAlerts = R"({"results":[{"AlertID":1},{"AlertID":2}]})";

    // The properties install writes for the client above, as a property query answers them.
    static std::string properties(bool reset) {
        nlohmann::json rows = nlohmann::json::array();
        std::string url =
            "https://integrations.orvella.test/oim/solarwinds/alerts?access_token=token";
        for (const auto& [name, value] : storedProperties("app-key", url, reset)) {
            rows.push_back({{"PropertyName", name}, {"PropertyValue", value}, {"Uri", "swis://h"}});
        }
        return nlohmann::json{{"results", rows}}.dump();
    }
    // The action's assignments to alert definitions 1 and 2.
    static std::string assignments(std::int64_t id, const char* category) {
        nlohmann::json rows = nlohmann::json::array();
        for (int alert : {1, 2}) {
            rows.push_back({{"ActionAssignmentID", id * 10 + alert},
                            {"ActionID", id},
                            {"ParentID", alert},
                            {"CategoryType", category},
                            {"EnvironmentType", "Alerting"}});
        }
        return nlohmann::json{{"results", rows}}.dump();
    }
};

// Each action is looked at before writing and once more after: its lookup, its properties and its
// assignments, and nothing else.
TEST_F(RecordedRequests, ReinstallOnlyLooksUpEachActionItsPropertiesAndItsAssignments) {
    RecordingTransport transport([&](const Recorded& r) -> Answer {
        const std::string& line = r.line;
        if (isAlertQuery(line)) return ok(kTwoAlerts);
        if (line == titleLookup(kTriggerActionTitle)) return ok(foundAction(kRecordedTriggerId));
        if (line == titleLookup(kResetActionTitle)) return ok(foundAction(kRecordedResetId));
        if (line == propertyQuery(kRecordedTriggerId)) return ok(properties(false));
        if (line == propertyQuery(kRecordedResetId)) return ok(properties(true));
        if (line == assignmentQuery(kRecordedTriggerId))
            return ok(assignments(kRecordedTriggerId, "Trigger"));
        if (line == assignmentQuery(kRecordedResetId))
            return ok(assignments(kRecordedResetId, "Reset"));
        return Response{500, "unexpected"};
    });

    ASSERT_TRUE(Install(client(transport), kTarget));

    auto all = transport.All();
    ASSERT_EQ(all.size(), 13u);
    EXPECT_TRUE(isAlertQuery(all[0].line)) << "the alerts come first, before either task starts";
    for (const auto& r : all) {
        EXPECT_FALSE(r.body) << r.line;
        EXPECT_EQ(r.authorization, solarwinds::detail::BasicAuthorization("admin", "secret"));
    }
    for (auto [title, id] : {std::pair{kTriggerActionTitle, kRecordedTriggerId},
                             std::pair{kResetActionTitle, kRecordedResetId}}) {
        std::vector look{titleLookup(title), propertyQuery(id), assignmentQuery(id)};
        std::vector twice = look;
        twice.insert(twice.end(), look.begin(), look.end());
        EXPECT_EQ(transport.SequenceOf(title, id), twice) << title;
    }
}

// A fresh install: each action is created with its properties, looked up again and its
// properties read back, before its assignments are made and read back in turn; then the look
// after writing reads the action, its properties and its assignments once more.
TEST_F(RecordedRequests, FreshInstallSendsEachActionsRequestsInTheirOrder) {
    std::mutex mutex;
    std::set<std::string> created;
    std::set<std::int64_t> assigned;
    RecordingTransport transport([&](const Recorded& r) -> Answer {
        if (isAlertQuery(r.line)) return ok(kTwoAlerts);
        for (auto [title, id] : {std::pair{kTriggerActionTitle, kRecordedTriggerId},
                                 std::pair{kResetActionTitle, kRecordedResetId}}) {
            std::lock_guard lock(mutex);
            bool reset = id == kRecordedResetId;
            if (r.line == "POST Create/Orion.Actions" && bodyOf(r).value("Title", "") == title) {
                created.insert(std::string(title));
                return ok(fmt::format("\"swis://h/Orion/Orion.Actions/ActionID={}\"", id));
            }
            if (!created.contains(std::string(title))) continue;
            if (r.line == titleLookup(title)) return ok(foundAction(id));
            if (r.line == propertyQuery(id)) return ok(properties(reset));
            // The first query finds none; those after the creations find both.
            if (r.line == assignmentQuery(id) && !assigned.insert(id).second) {
                return ok(assignments(id, reset ? "Reset" : "Trigger"));
            }
        }
        if (r.line.starts_with("GET ")) return ok(R"({"results":[]})");
        // The remaining creations are answered with the new entity's URI; which one does not
        // matter here.
        return ok("\"swis://h/Orion/" + r.line.substr(12, r.line.find(' ', 12) - 12) + "/ID=1\"");
    });

    ASSERT_TRUE(Install(client(transport), kTarget));

    const std::vector<std::string> kPropertyNames{
        "executionIfAknowledge", "executionRepeatTimeSpan", "HttpRequestBody",
        "ContentType",           "HttpRequestMethod",       "HttpRequestUrl"};
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "trigger");
        std::string_view title = reset ? kResetActionTitle : kTriggerActionTitle;
        std::int64_t id = reset ? kRecordedResetId : kRecordedTriggerId;
        std::vector<std::string> expected{titleLookup(title), "POST Create/Orion.Actions"};
        for (const auto& name : kPropertyNames)
            expected.push_back("POST Create/Orion.ActionsProperties " + name);
        expected.push_back(titleLookup(title));
        expected.push_back(propertyQuery(id));
        expected.push_back(assignmentQuery(id));
        expected.push_back("POST Create/Orion.ActionsAssignments ParentID=1");
        expected.push_back("POST Create/Orion.ActionsAssignments ParentID=2");
        expected.push_back(assignmentQuery(id));
        expected.push_back(titleLookup(title));
        expected.push_back(propertyQuery(id));
        expected.push_back(assignmentQuery(id));
        EXPECT_EQ(transport.SequenceOf(title, id), expected);
    }
    EXPECT_EQ(transport.All().size(), 1u + 2 * 17);
}

// Only a server that lists each property by its own URI can lose one repeated row alone; the
// first row listed stays.
TEST_F(RecordedRequests, RepeatedPropertyIsDeletedByItsOwnUri) {
    auto row = [](const std::string& name, const std::string& value, int n) {
        return nlohmann::json{
            {"PropertyName", name},
            {"PropertyValue", value},
            {"Uri", fmt::format("swis://h/Orion/Orion.ActionsProperties/ActionPropertyID={}", n)}};
    };
    std::string url = "https://integrations.orvella.test/oim/solarwinds/alerts?access_token=token";
    auto rowsOf = [&](bool reset, bool withRepeat) {
        nlohmann::json rows = nlohmann::json::array();
        int n = reset ? 20 : 10;
        for (const auto& [name, value] : storedProperties("app-key", url, reset))
            rows.push_back(row(name, value, n++));
        if (withRepeat) rows.push_back(row("ContentType", "application/json", 99));
        return nlohmann::json{{"results", rows}}.dump();
    };
    std::atomic<bool> deleted{false};
    RecordingTransport transport([&](const Recorded& r) -> Answer {
        if (isAlertQuery(r.line)) return ok(R"({"results":[]})");
        if (r.line == titleLookup(kTriggerActionTitle)) return ok(foundAction(kRecordedTriggerId));
        if (r.line == titleLookup(kResetActionTitle)) return ok(foundAction(kRecordedResetId));
        if (r.line == propertyQuery(kRecordedTriggerId)) return ok(rowsOf(false, !deleted));
        if (r.line == propertyQuery(kRecordedResetId)) return ok(rowsOf(true, false));
        if (r.line.starts_with("DELETE ")) {
            deleted = true;
            return ok("");
        }
        if (r.line.starts_with("GET ")) return ok(R"({"results":[]})");
        return Response{500, "unexpected"};
    });

    WorkflowSummary summary;
    ASSERT_TRUE(Install(client(transport), kTarget, {}, summary));
    std::vector<std::string> deletions;
    for (const auto& r : transport.All()) {
        if (r.line.starts_with("DELETE ")) deletions.push_back(r.line);
    }
    EXPECT_EQ(deletions, (std::vector<std::string>{
                             "DELETE swis://h/Orion/Orion.ActionsProperties/ActionPropertyID=99"}));
    EXPECT_EQ(summary.propertiesRemoved, 1u);
    EXPECT_EQ(summary.actionsRepaired, 1u);
    EXPECT_EQ(summary.actionsReused, 1u);
}

}  // namespace
}  // namespace orvella::installer
