// The status report's two faces with text the server chose in every row that carries some: the
// table writes out what would drive a terminal or break a line, the JSON carries it exactly.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "cmd/status_output.h"
#include "core/utf8.h"

namespace orvella {
namespace {

using installer::ActionStatus;
using installer::IntegrationStatus;
using json = nlohmann::ordered_json;

// One action found and judged, its coverage with one alert definition missing and one assigned
// twice, and its latest recorded run failed, so that every row that shows server text is there.
IntegrationStatus reportOfOneAction() {
    ActionStatus action;
    action.title = "Send to Orvella - Trigger";
    action.category = "Trigger";
    action.actionIds = {7};
    action.enabled = true;
    action.actionType = "SendHttpRequest";
    action.endpoint = installer::Endpoint{"https", "orvella.test", "/oim/solarwinds/alerts"};
    installer::Coverage coverage;
    coverage.total = 3;
    coverage.assigned = 2;
    coverage.missing = {{1, "Disk full"}};
    coverage.duplicates = {{{2, "Memory high"}, 2}};
    action.coverage = coverage;
    action.verdict = installer::ActionVerdict{};
    action.verdict->enabled = true;
    action.verdict->actionType = "SendHttpRequest";
    action.deliveries = installer::Deliveries{
        .since = "2026-12-17T06:00:00",
        .succeeded = 1,
        .failed = 1,
        .lastSuccess = "2026-12-18T01:00:00",
        .lastFailure = installer::DeliveryRun{"2026-12-18T02:00:00", "HTTP 401"},
        .latestFailed = true,  // named in the problems too
    };
    return {.alertDefinitions = 3, .actions = {action}, .deliveriesUnread = {}};
}

// The first character a terminal would act on, or a line end inside a line; empty when none.
std::string rawControlIn(std::string_view table) {
    while (!table.empty()) {
        Utf8Sequence d = DecodeUtf8(table);
        char32_t r = d.rune;
        bool control = !d.valid || (r < 0x20 && r != '\n') || (r >= 0x7F && r <= 0x9F) ||
                       r == 0x200E || r == 0x200F || (r >= 0x202A && r <= 0x202E) ||
                       (r >= 0x2066 && r <= 0x2069);
        if (control) return std::string(table.substr(0, d.width));
        table.remove_prefix(d.width);
    }
    return {};
}

struct Row {
    std::string_view name;
    std::function<void(ActionStatus&, const std::string&)> put;
    json::json_pointer inJson;
};

struct Hostile {
    std::string_view name;
    std::string text;
    std::string escaped;
};

TEST(StatusTable, EveryRowOfServerTextIsEscapedAndTheJsonKeepsItExactly) {
    const Row rows[] = {
        {"not assigned",
         [](ActionStatus& a, const std::string& s) { a.coverage->missing[0].name = s; },
         json::json_pointer("/actions/0/coverage/missing/0/name")},
        {"assigned twice",
         [](ActionStatus& a, const std::string& s) { a.coverage->duplicates[0].alert.name = s; },
         json::json_pointer("/actions/0/coverage/duplicates/0/name")},
        {"action type",
         [](ActionStatus& a, const std::string& s) {
             a.actionType = s;
             a.verdict->actionType = s;  // and named in the problems
         },
         json::json_pointer("/actions/0/action_type")},
        {"scheme", [](ActionStatus& a, const std::string& s) { a.endpoint->scheme = s; },
         json::json_pointer("/actions/0/endpoint/scheme")},
        {"host", [](ActionStatus& a, const std::string& s) { a.endpoint->host = s; },
         json::json_pointer("/actions/0/endpoint/host")},
        {"path", [](ActionStatus& a, const std::string& s) { a.endpoint->path = s; },
         json::json_pointer("/actions/0/endpoint/path")},
        {"delivery failure's message",
         [](ActionStatus& a, const std::string& s) { a.deliveries->lastFailure->message = s; },
         json::json_pointer("/actions/0/deliveries/last_failure/message")},
        {"delivery failure's time",
         [](ActionStatus& a, const std::string& s) { a.deliveries->lastFailure->time = s; },
         json::json_pointer("/actions/0/deliveries/last_failure/time")},
        {"last success's time",
         [](ActionStatus& a, const std::string& s) { a.deliveries->lastSuccess = s; },
         json::json_pointer("/actions/0/deliveries/last_success")},
    };
    const Hostile hostiles[] = {
        {"escape sequence", "a\x1b]0;pwned\x07\x1b[2Jb", R"(a\x1b]0;pwned\a\x1b[2Jb)"},
        {"line feed", "a\nb", R"(a\nb)"},
        {"CSI of C1",
         "a\xc2\x9b"
         "31mb",
         R"(a\u009b31mb)"},
        {"right-to-left override",
         "a\xe2\x80\xae"
         "b",
         R"(a\u202eb)"},
    };
    const std::string plain = cmd::StatusTable(reportOfOneAction());
    const auto lines = std::ranges::count(plain, '\n');
    for (const Row& row : rows) {
        for (const Hostile& hostile : hostiles) {
            SCOPED_TRACE(std::string(row.name) + " holding a " + std::string(hostile.name));
            IntegrationStatus status = reportOfOneAction();
            row.put(status.actions[0], hostile.text);
            std::string table = cmd::StatusTable(status);
            EXPECT_EQ(rawControlIn(table), "") << table;
            EXPECT_EQ(std::ranges::count(table, '\n'), lines) << table;
            EXPECT_NE(table.find(hostile.escaped), std::string::npos) << table;
            EXPECT_EQ(cmd::StatusJson(status).at(row.inJson), hostile.text);
        }
    }
}

// The lines of the report end as the system's text does; on Linux a LF alone.
TEST(StatusTable, LinesEndInLineFeeds) {
    std::string table = cmd::StatusTable(reportOfOneAction());
    EXPECT_EQ(table.find('\r'), std::string::npos) << table;
    EXPECT_TRUE(table.ends_with("Orvella SolarWinds integration is not complete\n")) << table;
}

}  // namespace
}  // namespace orvella
