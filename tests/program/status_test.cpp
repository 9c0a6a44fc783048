// `status` run by the real program on a terminal against the stand-in server: its help, what it
// prints as a table and as JSON, how it ends, and that it only ever queries.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_under_test.h"
#include "support/pty_process.h"
#include "support/swis_server_process.h"

namespace orvella {
namespace {

using nlohmann::json;
using testing::PtyOptions;
using testing::PtyProcess;
using testing::SwisServerProcess;

// The two titles find the actions in the server's state, while the expected problem lines spell
// them out as literals, so a change here has to be made in those strings as well.
constexpr const char* kTrigger = "Send to Orvella - Trigger";
constexpr const char* kReset = "Send to Orvella - Reset";
// The last four characters of the token and the app key, 6789 and efgh, are what the report may
// show; the tests expect exactly these as `token_last4` and `app_key_last4`.
constexpr const char* kToken = "token-0123456789";
constexpr const char* kAppKey = "app-key-abcdefgh";
constexpr const char* kApiUrl = "https://integrations.orvella.test/oim";

class StatusCommand : public ::testing::Test {
  protected:
    // Four alert definitions give the "4 of 4" of a full install, and tests pick single ones by
    // the ids 1 to 4, so a smaller number here breaks them.
    StatusCommand() : server_(withAlerts(4)) {}

    // Static because it runs in the constructor's initializer list, before `server_` exists.
    static testing::SwisServerOptions withAlerts(int alerts) {
        testing::SwisServerOptions options;
        options.alerts = alerts;
        return options;
    }
    // No proxy, the server's certificate trusted through the environment.
    PtyOptions environment() const {
        PtyOptions options;
        // Inherited proxy settings could route the program's requests away from the test server,
        // and an inherited certificate path would name some other file, so the variables of the
        // calling shell are removed.
        options.unsetEnv = {"HTTP_PROXY", "HTTPS_PROXY", "http_proxy",        "https_proxy",
                            "NO_PROXY",   "no_proxy",    "ORVELLA_SW_CA_CERT"};
        options.env = {"ORVELLA_SW_CA_CERT=" + server_.caCertFile()};
        options.watchdog = kLimit;
        return options;
    }
    // With the URL, the user and the password all on the command line the program has no reason to
    // ask, so tests built on this can simply wait for the exit.
    std::vector<std::string> server() const {
        return {"-d", server_.baseUrl(), "-u", server_.adminUser(), "-p", server_.adminPassword()};
    }
    // `extra` is taken by value, so its strings can be moved into the result; they come after the
    // server flags.
    std::vector<std::string> status(std::vector<std::string> extra = {}) const {
        std::vector<std::string> args{"status"};
        for (auto& arg : server()) args.push_back(arg);
        for (auto& arg : extra) args.push_back(std::move(arg));
        return args;
    }
    // Installs through the program itself, so `status` is checked against what `install` really
    // writes. ASSERT_TRUE leaves only this helper: after a failed install the test is marked
    // failed but its body goes on, and the checks that follow then fail too.
    void install() const {
        std::vector<std::string> args{"install"};
        for (auto& arg : server()) args.push_back(arg);
        args.insert(args.end(), {"-t", kToken, "-k", kAppKey, "-b", kApiUrl});
        PtyProcess p(kProgram, args, environment());
        ASSERT_TRUE(p.Wait(kLimit).Exited(0)) << p.Output();
    }
    // Fetches a fresh snapshot of the server's state on each call, so an id is only found after
    // `install()` has created the action.
    std::int64_t actionId(const std::string& title) const {
        json state = server_.state();
        for (const auto& action : state["actions"]) {
            if (action["Title"] == title) return action["ActionID"];
        }
        // Zero stands for "no such title".
        return 0;
    }
    std::string alertName(std::int64_t id) const {
        json state = server_.state();
        for (const auto& alert : state["alerts"]) {
            if (alert["AlertID"] == id) return alert["Name"];
        }
        return {};
    }
    // The history rows of the action titled `title`, as the server holds them.
    json history(const std::string& title) const {
        // Rows keep the order in which the server holds them; the delivery test relies on that
        // when it picks rows by index.
        json rows = json::array();
        const json state = server_.state();
        const std::int64_t id = actionId(title);
        for (const auto& row : state["history"]) {
            if (row["ActionID"] == id) rows.push_back(row);
        }
        return rows;
    }
    // Every request since the last clearing was a query.
    void expectOnlyQueries() const {
        json requests = server_.requests();
        // Without this check an empty log would pass, as the loop below would have nothing to look
        // at.
        EXPECT_FALSE(requests.empty());
        for (const auto& request : requests) {
            std::string line =
                request["method"].get<std::string>() + " " + request["target"].get<std::string>();
            // The method and the query path are matched together, up to the question mark, so a
            // POST to the same path or a GET of another resource fails and is printed.
            EXPECT_TRUE(line.starts_with("GET /SolarWinds/InformationService/v3/Json/Query?"))
                << line;
        }
    }

    // GoogleTest builds a new fixture object for each test, so each one gets its own server and
    // nothing installed or edited in one test is seen by the next.
    SwisServerProcess server_;
};

// The server's times, which a test cannot know beforehand, as "<time>".
std::string withoutTimes(const std::string& text) {
    // Static, so the pattern is compiled once. It needs fractional seconds and a closing Z: "since
    // 2024-05-01T10:20:30.123Z" becomes "since <time>", while a time without the fraction stays as
    // it is and makes the comparison fail.
    static const std::regex time(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d+Z)");
    return std::regex_replace(text, time, "<time>");
}

TEST_F(StatusCommand, HelpListsUninstallsOptionsAndTheOptionalSettings) {
    PtyOptions options = environment();
    options.separateStderr = true;
    PtyProcess p(kProgram, {"status", "--help"}, options);
    EXPECT_TRUE(p.Wait(kLimit).Exited(0));
    // The whole text is compared, so adding, renaming or reordering a flag means changing this
    // expectation too.
    EXPECT_EQ(p.Output(),
              "Show Orvella SolarWinds Integration status\n"
              "\n"
              "Usage:\n"
              "  orvella-solarwinds-setup status [flags]\n"
              "\n"
              "Flags:\n"
              "  -h, --help                   help for status\n"
              "      --json                   Print the status as JSON\n"
              "  -t, --ov_api_token string    Orvella API Token (Not Mandatory)\n"
              "  -b, --ov_api_url string      Orvella API URL (Not Mandatory)\n"
              "  -k, --ov_app_key string      Orvella App Key (Not Mandatory)\n"
              "  -l, --proxy string           Http Proxy Address (Not Mandatory)\n"
              "      --since string           Deliveries recorded since: 30m, 12h, 7d (Not "
              "Mandatory)\n"
              "      --sw_ca_cert string      SolarWinds Trusted Certificate File (Not Mandatory)\n"
              "  -p, --sw_password string     SolarWinds Password\n"
              "  -d, --sw_server_url string   SolarWinds Server URL\n"
              "  -u, --sw_username string     SolarWinds Username\n"
              "\n"
              "Global Flags:\n"
              "      --debug     Debug\n"
              "      --verbose   Verbose\n"
              "      --version   Prints Version\n");
    EXPECT_EQ(p.Stderr(), "");
}

// The password is asked for as uninstall asks for it; the Orvella settings never are.
TEST_F(StatusCommand, CompleteInstallPrintsTheTableAndExitsZeroAfterQueriesOnly) {
    install();
    // The install has just written to the server; its requests must be dropped, or they would fail
    // the query-only check and be added to the request count.
    server_.clearRequests();
    PtyProcess p(kProgram, {"status", "-d", server_.baseUrl(), "-u", server_.adminUser()},
                 environment());
    ASSERT_TRUE(p.WaitFor("\nPlease enter 'sw_password' (SolarWinds Password):\n"));
    // The prompt can appear before echo is switched off. Writing only once ECHO is cleared keeps
    // the terminal from printing the password into the output compared below.
    ASSERT_TRUE(p.WaitForSettings([](const termios& t) { return (t.c_lflag & ECHO) == 0; }));
    p.Write(server_.adminPassword() + "\r");
    EXPECT_TRUE(p.Wait(kLimit).Exited(0)) << p.Output();

    // Builds the expected section of one action. Only the title, id, path and category vary; the
    // path is the `/oim` of the base URL with `/solarwinds/alerts` added, shown after the scheme
    // and host.
    auto block = [](const std::string& title, std::int64_t id, const std::string& path,
                    const std::string& category) {
        return title + "\n" + "  action          ActionID " + std::to_string(id) +
               "\n"
               "  state           enabled, type SendHttpRequest\n"
               "  properties      6 of 6 present\n"
               "  sends to        https://integrations.orvella.test" +
               path +
               "\n"
               "  secrets         token ...6789, app key ...efgh\n"
               "  as created      URL yes, body yes\n"
               "  coverage        4 of 4 alert definitions (" +
               category +
               ")\n"
               "  deliveries      none recorded since <time>\n";
    };
    // Only the end is compared, because the output starts with the password prompt.
    EXPECT_TRUE(
        withoutTimes(p.Output())
            .ends_with(block(kTrigger, actionId(kTrigger), "/oim/solarwinds/alerts", "Trigger") +
                       block(kReset, actionId(kReset), "/oim/solarwinds/alerts", "Reset") +
                       "Orvella SolarWinds integration is complete\n"))
        << p.Output();
    EXPECT_EQ(p.Output().find(kToken), std::string::npos);
    EXPECT_EQ(p.Output().find(kAppKey), std::string::npos);
    expectOnlyQueries();
    // This run has no history to read, and the test with a hundred thousand history rows expects
    // the same number, which together show that the cost does not grow with the history.
    EXPECT_EQ(server_.requests().size(), 13u);
}

TEST_F(StatusCommand, NothingInstalledExitsThreeInBothForms) {
    PtyProcess table(kProgram, status(), environment());
    // Exit status 3 means that the check ran and found something wrong; 1 is kept for a run that
    // could not do its work, such as a refused option or an unreachable server, and 0 for a
    // complete integration.
    EXPECT_TRUE(table.Wait(kLimit).Exited(3)) << table.Output();
    EXPECT_EQ(table.Output(), std::string(kTrigger) + "\n" + "  action          not found\n" +
                                  kReset + "\n" +
                                  "  action          not found\n"
                                  "Problems:\n"
                                  "  - Send to Orvella - Trigger is not installed\n"
                                  "  - Send to Orvella - Reset is not installed\n"
                                  "Orvella SolarWinds integration is not complete\n");

    PtyProcess asJson(kProgram, status({"--json"}), environment());
    EXPECT_TRUE(asJson.Wait(kLimit).Exited(3)) << asJson.Output();
    json report = json::parse(asJson.Output());
    EXPECT_EQ(report["complete"], false);
    EXPECT_EQ(report["problems"].size(), 2u);
    // The key is left out altogether here, not set to null; the test with gaps in coverage expects
    // it as a string.
    EXPECT_FALSE(report.contains("note"));
    for (const auto& action : report["actions"]) {
        EXPECT_EQ(action["found"], false);
        EXPECT_EQ(action["action_ids"], json::array());
        // Details of an action that does not exist are reported as null rather than as false or
        // zero. `action` is const, and operator[] on a const json requires the key to exist, so
        // the keys have to be present.
        for (const char* unknown :
             {"enabled", "action_type", "properties", "endpoint", "token_last4", "app_key_last4",
              "url_as_created", "body_as_created", "coverage"}) {
            EXPECT_TRUE(action[unknown].is_null()) << unknown;
        }
    }
}

// One trigger assignment gone, one doubled, and an app key given that is not the installed one:
// exit 3 with each fault in the table and in the JSON.
TEST_F(StatusCommand, GapsDuplicatesAndDriftExitThreeInBothForms) {
    install();
    std::int64_t trigger = actionId(kTrigger);
    json state = server_.state();
    // The rows to keep are collected in a new array, which avoids erasing from the one being
    // iterated.
    json kept = json::array();
    for (const auto& row : state["assignments"]) {
        if (!(row["ActionID"] == trigger && row["ParentID"] == 2)) kept.push_back(row);
    }
    // A second row for alert 3. The trigger again has four rows, 4 - 1 + 1, but they cover only
    // three different alerts, so the "3 of 4" expected below holds only if alerts are counted and
    // not rows.
    kept.push_back({{"ActionAssignmentID", 900},
                    {"ActionID", trigger},
                    {"ParentID", 3},
                    {"EnvironmentType", "Alerting"},
                    {"CategoryType", "Trigger"}});
    state["assignments"] = kept;
    // `state` is a local copy; nothing edited above reaches the server before this call.
    server_.putState(state);

    // One given setting is wrong and the other right, so a single run shows both wordings,
    // "differs" and "matches".
    PtyProcess table(kProgram, status({"-k", "some-other-app-key", "-t", kToken}), environment());
    EXPECT_TRUE(table.Wait(kLimit).Exited(3)) << table.Output();
    // Each entry is searched for anywhere in the output. The last one is a single string, so it
    // also pins the order of the problems and that nothing stands between them and the final line.
    for (const std::string& line : std::vector<std::string>{
             "  given settings  app key differs, API token matches\n",
             "  coverage        3 of 4 alert definitions (Trigger)\n",
             "  not assigned    2 \"" + alertName(2) + "\"\n",
             "  assigned twice  3 \"" + alertName(3) + "\" (2 times)\n",
             std::string("Problems:\n"
                         "  - Send to Orvella - Trigger was installed with a different app key\n"
                         "  - Send to Orvella - Trigger is assigned to 3 of 4 alert definitions\n"
                         "  - Send to Orvella - Trigger is assigned more than once to 1 alert "
                         "definition\n"
                         "  - Send to Orvella - Reset was installed with a different app key\n"
                         "Alert definitions made after an install are not covered until install "
                         "runs again; it creates only what is missing.\n"
                         "Orvella SolarWinds integration is not complete\n"),
         }) {
        EXPECT_NE(table.Output().find(line), std::string::npos) << line << table.Output();
    }

    server_.clearRequests();
    PtyProcess p(kProgram, status({"--json", "-k", "some-other-app-key"}), environment());
    EXPECT_TRUE(p.Wait(kLimit).Exited(3)) << p.Output();
    json report = json::parse(p.Output());
    EXPECT_EQ(report["complete"], false);
    EXPECT_EQ(report["alert_definitions"], 4);
    // Three problems for the trigger (app key, coverage, duplicate) and one for the reset, whose
    // app key differs as well because the given key is compared with both actions.
    EXPECT_EQ(report["problems"].size(), 4u);
    EXPECT_TRUE(report["note"].is_string());
    // ASSERT, since the lines below index into the array.
    ASSERT_EQ(report["actions"].size(), 2u);
    const json& action = report["actions"][0];
    EXPECT_EQ(action["title"], kTrigger);
    EXPECT_EQ(action["category"], "Trigger");
    EXPECT_EQ(action["found"], true);
    EXPECT_EQ(action["action_ids"], json::array({trigger}));
    EXPECT_EQ(action["properties"]["missing"], json::array());
    EXPECT_EQ(action["properties"]["present"].size(), 6u);
    EXPECT_EQ(action["properties"]["not_as_created"], json::array());
    EXPECT_EQ(action["endpoint"], json({{"scheme", "https"},
                                        {"host", "integrations.orvella.test"},
                                        {"path", "/oim/solarwinds/alerts"}}));
    EXPECT_EQ(action["token_last4"], "6789");
    EXPECT_EQ(action["app_key_last4"], "efgh");
    EXPECT_EQ(action["url_as_created"], true);
    EXPECT_EQ(action["body_as_created"], true);
    // Only settings given on the command line are listed: this run passes no token, so the object
    // holds the app key alone.
    EXPECT_EQ(action["given_settings"], json({{"app_key", "differs"}}));
    // Comparing the whole object also rejects unexpected keys. In the nested braces, a list made
    // up of pairs that start with a string becomes an object, and the extra pair of braces around
    // it makes an array with that one object.
    EXPECT_EQ(action["coverage"],
              json({{"assigned", 3},
                    {"total", 4},
                    {"missing", {{{"id", 2}, {"name", alertName(2)}}}},
                    {"missing_more", 0},
                    {"duplicates", {{{"id", 3}, {"name", alertName(3)}, {"assignments", 2}}}},
                    {"duplicates_more", 0},
                    {"other_environment", 0}}));
    // The reset's assignments were not edited, so a trigger gap must not lower its count.
    EXPECT_EQ(report["actions"][1]["coverage"]["assigned"], 4);
    EXPECT_EQ(p.Output().find(kToken), std::string::npos);
    expectOnlyQueries();
}

// What stops delivery though every property and assignment is there: the trigger disabled, the
// reset of another type, a fixed value changed, and an assignment outside the alerting
// environment. Each is a problem in words in both forms, and the status exits 3.
TEST_F(StatusCommand, WhatStopsDeliveryIsNamedInBothFormsAndExitsThree) {
    install();
    std::int64_t trigger = actionId(kTrigger);
    std::int64_t reset = actionId(kReset);
    json state = server_.state();
    // The loops take non-const references, so they change the rows inside `state` itself; a copy
    // per row would lose the edits.
    for (auto& action : state["actions"]) {
        if (action["ActionID"] == trigger) action["Enabled"] = false;
        if (action["ActionID"] == reset) action["ActionTypeID"] = "Email";
    }
    for (auto& property : state["properties"]) {
        // The name alone is not enough to select the row, since only the trigger's property is
        // meant to change.
        if (property["ActionID"] == trigger && property["PropertyName"] == "HttpRequestMethod")
            property["PropertyValue"] = "1";
    }
    // The row for alert 4 stays but leaves the alerting environment. That gives 4 - 1 = 3 covered
    // definitions and one assignment counted under `other_environment`, instead of a row that is
    // simply gone.
    for (auto& row : state["assignments"]) {
        if (row["ActionID"] == trigger && row["ParentID"] == 4)
            row["EnvironmentType"] = "Reporting";
    }
    server_.putState(state);

    PtyProcess table(kProgram, status(), environment());
    EXPECT_TRUE(table.Wait(kLimit).Exited(3)) << table.Output();
    for (const std::string& line : std::vector<std::string>{
             "  state           disabled, type SendHttpRequest\n",
             "  state           enabled, type Email\n",
             "  not alerting    1 assignment of another environment type\n",
             "Problems:\n"
             "  - Send to Orvella - Trigger is disabled\n"
             "  - Send to Orvella - Trigger has properties this tool does not write: "
             "HttpRequestMethod\n"
             "  - Send to Orvella - Trigger is assigned to 3 of 4 alert definitions\n"
             "  - Send to Orvella - Reset is not an HTTP request action (its type is "
             "\"Email\")\n",
         }) {
        EXPECT_NE(table.Output().find(line), std::string::npos) << line << table.Output();
    }

    PtyProcess p(kProgram, status({"--json"}), environment());
    EXPECT_TRUE(p.Wait(kLimit).Exited(3)) << p.Output();
    json report = json::parse(p.Output());
    EXPECT_EQ(report["complete"], false);
    // Equality with the full array pins the number, wording and order of the problems: the
    // trigger's three first, then the reset's.
    EXPECT_EQ(report["problems"],
              json({"Send to Orvella - Trigger is disabled",
                    "Send to Orvella - Trigger has properties this tool does not write: "
                    "HttpRequestMethod",
                    "Send to Orvella - Trigger is assigned to 3 of 4 alert definitions",
                    "Send to Orvella - Reset is not an HTTP request action (its type is "
                    "\"Email\")"}));
    ASSERT_EQ(report["actions"].size(), 2u);
    EXPECT_EQ(report["actions"][0]["enabled"], false);
    EXPECT_EQ(report["actions"][0]["coverage"]["other_environment"], 1);
    EXPECT_EQ(report["actions"][1]["action_type"], "Email");
}

// An alert definition's name is the server's text: in the table its control characters are
// written out, so that it cannot break lines or drive the terminal; the JSON carries it exactly.
TEST_F(StatusCommand, ControlCharactersOfAlertNamesAreEscapedInTheTableOnly) {
    install();
    json state = server_.state();
    // An escape character, a newline and a delete character, which the table writes as \x1b, \n
    // and \x7f. A hex escape in C++ takes every hex digit that follows, so the "[" after \x1b is
    // what ends it; a letter from a to f there would become part of the number.
    const std::string name = "Disk \x1b[31mfull\nnow\x7f";
    state["alerts"][0]["Name"] = name;
    json kept = json::array();
    // The table prints the names of definitions that lack an assignment, so alert 1 is unassigned
    // to bring its name into the output. Only ParentID is checked, so the rows of both actions go.
    for (const auto& row : state["assignments"]) {
        if (row["ParentID"] != 1) kept.push_back(row);
    }
    state["assignments"] = kept;
    server_.putState(state);

    PtyProcess table(kProgram, status(), environment());
    EXPECT_TRUE(table.Wait(kLimit).Exited(3)) << table.Output();
    EXPECT_NE(table.Output().find("  not assigned    1 \"Disk \\x1b[31mfull\\nnow\\x7f\"\n"),
              std::string::npos)
        << table.Output();
    // No escape byte at all may appear, so this would also fail if the table began to use terminal
    // colours.
    EXPECT_EQ(table.Output().find('\x1b'), std::string::npos);

    PtyProcess p(kProgram, status({"--json"}), environment());
    EXPECT_TRUE(p.Wait(kLimit).Exited(3)) << p.Output();
    json report = json::parse(p.Output());
    // Parsing undoes JSON's own escaping, so the comparison is with the exact original characters.
    EXPECT_EQ(report["actions"][0]["coverage"]["missing"][0]["name"], name);
}

// What the server recorded of each action's runs: counts and times within the window, the latest
// failure with the server's message (escaped in the table, exact in the JSON). A failure as the
// latest run is a problem naming the action, the time and the message; a success after it
// clears the problem but the failure is still reported.
TEST_F(StatusCommand, DeliveriesAreReadFromTheServersHistory) {
    install();
    const std::int64_t trigger = actionId(kTrigger);
    const std::string message = "HTTP request failed: \x1b[31m401\nUnauthorized";
    // Type 6 runs are counted as succeeded and type 5 as failed. Of these rows two successes and
    // one failure lie inside the default window; the four failures from three days ago (259200
    // seconds) do not, and types 0 and 1 are left out although they are the newest.
    server_.addHistory(json::array({
        {{"ActionID", trigger}, {"EventType", 6}, {"SecondsAgo", 7200}},
        {{"ActionID", trigger}, {"EventType", 6}, {"SecondsAgo", 3600}},
        {{"ActionID", trigger}, {"EventType", 5}, {"SecondsAgo", 60}, {"Message", message}},
        // Outside the default window, and runs that are no deliveries (triggered, reset).
        {{"ActionID", trigger}, {"EventType", 5}, {"SecondsAgo", 3 * 86400}, {"count", 4}},
        {{"ActionID", trigger}, {"EventType", 0}, {"SecondsAgo", 30}},
        {{"ActionID", trigger}, {"EventType", 1}, {"SecondsAgo", 20}},
    }));
    // The server sets the times, so they are read back. Indexes 1 and 2 are the second success and
    // the recent failure, in the order added above; inserting a row before them shifts both.
    json rows = history(kTrigger);
    const std::string secondSuccess = rows[1]["TimeStamp"];
    const std::string failedAt = rows[2]["TimeStamp"];

    PtyProcess table(kProgram, status(), environment());
    EXPECT_TRUE(table.Wait(kLimit).Exited(3)) << table.Output();
    const std::string escaped = "HTTP request failed: \\x1b[31m401\\nUnauthorized";
    // The "none recorded" line belongs to the reset, which has no runs.
    for (const std::string& line : std::vector<std::string>{
             "  deliveries      since <time>: 2 succeeded, 1 failed\n",
             "  last success    " + secondSuccess + "\n",
             "  last failure    " + failedAt + ": " + escaped + "\n",
             "  deliveries      none recorded since <time>\n",
             "Problems:\n  - Send to Orvella - Trigger failed to deliver at " + failedAt + ": " +
                 escaped + "\nOrvella SolarWinds integration is not complete\n",
         }) {
        // The start of the window cannot be known, so lines containing it are matched against the
        // masked output. Lines with the success or failure time are matched against the real
        // output, as masking would hide a wrong time.
        std::string output = line.find("<time>") == std::string::npos
                                 ? table.Output()
                                 : withoutTimes(table.Output());
        EXPECT_NE(output.find(line), std::string::npos) << line << table.Output();
    }
    EXPECT_EQ(table.Output().find('\x1b'), std::string::npos);

    PtyProcess asJson(kProgram, status({"--json"}), environment());
    EXPECT_TRUE(asJson.Wait(kLimit).Exited(3)) << asJson.Output();
    json report = json::parse(asJson.Output());
    const json& deliveries = report["actions"][0]["deliveries"];
    EXPECT_EQ(deliveries["succeeded"], 2);
    EXPECT_EQ(deliveries["failed"], 1);
    EXPECT_EQ(deliveries["last_success"], secondSuccess);
    EXPECT_EQ(deliveries["last_failure"], json({{"time", failedAt}, {"message", message}}));
    // `json::array` makes it explicit that this single string is an array of one element.
    EXPECT_EQ(report["problems"], json::array({"Send to Orvella - Trigger failed to deliver at " +
                                               failedAt + ": " + message}));
    const json& none = report["actions"][1]["deliveries"];
    EXPECT_EQ(none["succeeded"], 0);
    EXPECT_EQ(none["failed"], 0);
    EXPECT_TRUE(none["last_success"].is_null());
    EXPECT_TRUE(none["last_failure"].is_null());
    // Both actions are reported over one and the same window.
    EXPECT_EQ(none["since"], deliveries["since"]);
    EXPECT_TRUE(withoutTimes(deliveries["since"].get<std::string>()) == "<time>")
        << deliveries["since"];

    // A success after the failure: delivering again, the failure still shown.
    server_.addHistory({{"ActionID", trigger}, {"EventType", 6}, {"SecondsAgo", 1}});
    PtyProcess after(kProgram, status({"--json"}), environment());
    EXPECT_TRUE(after.Wait(kLimit).Exited(0)) << after.Output();
    json later = json::parse(after.Output());
    EXPECT_EQ(later["complete"], true);
    EXPECT_EQ(later["actions"][0]["deliveries"]["succeeded"], 3);
    EXPECT_EQ(later["actions"][0]["deliveries"]["last_failure"]["time"], failedAt);
}

// The window is counted back from the server's clock: 30 minutes hold the latest failure only,
// three days and a half also the four older ones.
TEST_F(StatusCommand, SinceChoosesTheWindowAndRefusesOtherForms) {
    install();
    const std::int64_t trigger = actionId(kTrigger);
    server_.addHistory(json::array({
        {{"ActionID", trigger}, {"EventType", 6}, {"SecondsAgo", 3600}},
        {{"ActionID", trigger}, {"EventType", 5}, {"SecondsAgo", 3 * 86400}, {"count", 4}},
        {{"ActionID", trigger}, {"EventType", 5}, {"SecondsAgo", 60}},
    }));
    struct Case {
        const char* since;
        int succeeded;
        int failed;
    };
    // 30m is 1800 seconds and holds only the failure at 60; 12h adds the success at 3600; 4d is
    // 345600 seconds and adds the four failures at 259200, giving 5. 100000m, about 69 days, shows
    // that a large number of minutes is accepted.
    for (const Case& c :
         {Case{"30m", 0, 1}, Case{"12h", 1, 1}, Case{"4d", 1, 5}, Case{"100000m", 1, 5}}) {
        PtyProcess p(kProgram, status({"--json", "--since", c.since}), environment());
        // The newest run is the failure in each of these windows, hence 3 every time.
        EXPECT_TRUE(p.Wait(kLimit).Exited(3)) << c.since << p.Output();
        // Copied by value, because the parsed document is a temporary that is gone after this
        // statement.
        json deliveries = json::parse(p.Output())["actions"][0]["deliveries"];
        EXPECT_EQ(deliveries["succeeded"], c.succeeded) << c.since;
        EXPECT_EQ(deliveries["failed"], c.failed) << c.since;
    }

    server_.clearRequests();
    // In turn: no unit, unknown units, zero, a negative, a fraction, just over the limit in days
    // and in hours (365 * 24 = 8760), no number, a plus sign, a leading space and an upper-case
    // unit.
    for (const char* refused :
         {"30", "30s", "1w", "0h", "-5m", "1.5h", "366d", "8761h", "h", "+3h", " 3h", "3H"}) {
        PtyOptions options = environment();
        options.separateStderr = true;
        PtyProcess p(kProgram, status({"--since", refused}), options);
        EXPECT_TRUE(p.Wait(kLimit).Exited(1)) << refused << p.Output();
        EXPECT_NE(p.Stderr().find("'since' must be a whole number of minutes, hours or days, such "
                                  "as 30m, 12h or 7d, of at most 365 days"),
                  std::string::npos)
            << refused << p.Stderr();
        EXPECT_EQ(p.Output(), "") << refused;
    }
    EXPECT_EQ(server_.requests().size(), 0u) << "nothing is sent for a refused window";
}

// An Orion that refuses the history query (an older one, or a user without the right) still gets
// the rest of the report: a note in both forms, no deliveries, the exit status of the rest.
TEST_F(StatusCommand, RefusedHistoryQueryLeavesTheRestWithANote) {
    install();
    // Only the history query is refused; the other queries are answered as usual.
    server_.addFault({{"op", "query:Orion.AlertHistory"}, {"status", 403}});
    PtyProcess table(kProgram, status(), environment());
    EXPECT_TRUE(table.Wait(kLimit).Exited(0)) << table.Output();
    const std::string note =
        "Deliveries could not be read: SolarWinds server returned an invalid response (during "
        "delivery history fetch) (HTTP 403). An Orion without Orion.AlertHistory, or a user "
        "without the right to read it, refuses the query.";
    // The note stands once, after both actions, and no "Problems:" heading comes between it and
    // the final line, so unread deliveries do not make the integration incomplete.
    EXPECT_TRUE(table.Output().ends_with("  deliveries      could not be read\n" + note +
                                         "\nOrvella SolarWinds integration is complete\n"))
        << table.Output();

    PtyProcess asJson(kProgram, status({"--json"}), environment());
    EXPECT_TRUE(asJson.Wait(kLimit).Exited(0)) << asJson.Output();
    json report = json::parse(asJson.Output());
    EXPECT_EQ(report["complete"], true);
    EXPECT_EQ(report["deliveries_note"], note);
    // Null tells "could not be read" apart from "read, but nothing recorded", which has counts of
    // zero.
    EXPECT_TRUE(report["actions"][0]["deliveries"].is_null());
    EXPECT_TRUE(report["actions"][1]["deliveries"].is_null());
}

// Delivery seen end to end: the server fires the alert at the stand-in endpoint and records the
// run; with the endpoint gone the next run fails, and status names the trigger and the failure.
TEST_F(StatusCommand, AFiredAlertThatCannotBeDeliveredExitsThree) {
    // Held by pointer so that the endpoint can be ended in the middle of the test.
    auto endpoint = std::make_unique<testing::OrvellaEndpointProcess>();
    std::vector<std::string> args{"install"};
    for (auto& arg : server()) args.push_back(arg);
    // The `install()` helper always uses the fixed API URL, so the command is built here with the
    // address of the running endpoint.
    args.insert(args.end(), {"-t", kToken, "-k", kAppKey, "-b", endpoint->baseUrl()});
    PtyProcess installed(kProgram, args, environment());
    ASSERT_TRUE(installed.Wait(kLimit).Exited(0)) << installed.Output();

    server_.fire(1, "Trigger");
    // Shows that the run really arrived, so the success reported below is not just a row in the
    // history.
    ASSERT_EQ(endpoint->received().size(), 1u);
    PtyProcess delivered(kProgram, status(), environment());
    EXPECT_TRUE(delivered.Wait(kLimit).Exited(0)) << delivered.Output();
    EXPECT_NE(withoutTimes(delivered.Output())
                  .find("  deliveries      since <time>: 1 succeeded, 0 failed\n"),
              std::string::npos)
        << delivered.Output();

    // Ends the endpoint process; the actions on the server still point at its address, so the next
    // run has nobody to answer it.
    endpoint.reset();
    server_.fire(2, "Trigger");
    PtyProcess lost(kProgram, status({"--json"}), environment());
    EXPECT_TRUE(lost.Wait(kLimit).Exited(3)) << lost.Output();
    json report = json::parse(lost.Output());
    const json& deliveries = report["actions"][0]["deliveries"];
    EXPECT_EQ(deliveries["succeeded"], 1);
    EXPECT_EQ(deliveries["failed"], 1);
    ASSERT_EQ(report["problems"].size(), 1u) << report.dump();
    const std::string problem = report["problems"][0];
    // The problem is compared with the time and message from the same report, as neither is known
    // beforehand; the check after it asks for the words "no answer" in it.
    EXPECT_TRUE(problem.starts_with("Send to Orvella - Trigger failed to deliver at " +
                                    deliveries["last_failure"]["time"].get<std::string>() + ": " +
                                    deliveries["last_failure"]["message"].get<std::string>()))
        << problem;
    EXPECT_NE(problem.find("no answer"), std::string::npos) << problem;
}

// A long history costs no more requests: the counting is the server's, and the latest runs come
// one row each.
TEST_F(StatusCommand, RequestsStayFixedWithAHundredThousandHistoryRows) {
    install();
    const std::int64_t trigger = actionId(kTrigger);
    const std::int64_t reset = actionId(kReset);
    // `count` multiplies a row: 60000 + 30000 + 9999 + 1 = 100000. The assertion below stops the
    // test if fewer were added, since a short history would prove nothing about the number of
    // requests.
    json added = server_.addHistory(json::array({
        {{"ActionID", trigger}, {"EventType", 6}, {"SecondsAgo", 600}, {"count", 60000}},
        {{"ActionID", reset}, {"EventType", 6}, {"SecondsAgo", 600}, {"count", 30000}},
        {{"ActionID", trigger}, {"EventType", 5}, {"SecondsAgo", 300}, {"count", 9999}},
        {{"ActionID", reset}, {"EventType", 5}, {"SecondsAgo", 5}, {"Message", "refused"}},
    }));
    ASSERT_EQ(added["added"], 100000);
    // Reset after the install and the added history, so the counter holds the requests of `status`
    // alone.
    server_.resetCounters();
    PtyProcess p(kProgram, status({"--json"}), environment());
    EXPECT_TRUE(p.Wait(kLimit).Exited(3)) << p.Output();
    EXPECT_EQ(server_.counters()["requests"], 13);
    json report = json::parse(p.Output());
    EXPECT_EQ(report["actions"][0]["deliveries"]["succeeded"], 60000);
    EXPECT_EQ(report["actions"][0]["deliveries"]["failed"], 9999);
    EXPECT_EQ(report["actions"][1]["deliveries"]["succeeded"], 30000);
    EXPECT_EQ(report["actions"][1]["deliveries"]["last_failure"]["message"], "refused");
    // For both actions the failures are newer than the successes, 300 against 600 seconds and 5
    // against 600, so each adds a problem.
    EXPECT_EQ(report["problems"].size(), 2u) << report["problems"];
}

TEST_F(StatusCommand, UnreachableServerExitsOneWithTheFailureText) {
    PtyOptions options = environment();
    options.separateStderr = true;  // standard output alone ends with the failure text
    // All credentials are given, so the run gets past the prompts and fails on the connection, to
    // a port where nothing is expected to listen.
    PtyProcess p(kProgram, {"status", "-d", "https://127.0.0.1:1", "-u", "u", "-p", "p"}, options);
    EXPECT_TRUE(p.Wait(kLimit).Exited(1)) << p.Output();
    EXPECT_TRUE(p.Output().ends_with(
        "Error Checking Orvella Integration:\r\nCannot reach SolarWinds server (during alert "
        "fetch)"))
        << p.Output();
}

}  // namespace
}  // namespace orvella
