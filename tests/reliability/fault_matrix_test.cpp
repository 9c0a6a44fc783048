// Install and uninstall, end to end on a terminal, with each SWIS operation of the workflow made
// to fail in each way a real server or network fails: the program says which stage failed, ends
// in time with the right exit status, and a following run without the fault completes the work.
//
// Each cell's outcome is also written to <build>/reliability-fault-matrix/, and the table of all
// recorded cells is printed when the test program ends (run the test binary directly to see the
// whole table: `build/tests/reliability/reliability_tests --gtest_filter='FaultMatrix*'`).
#ifdef _WIN32
#include <winsock2.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "reliability/reliability_support.h"

namespace orvella::reliability {
namespace {

using nlohmann::json;
using testing::SwisServerProcess;

constexpr int kAlerts = 3;
// ORVELLA_SW_TIMEOUT of a run whose answer never comes. Every other request of that run must be
// answered within it too, the first of a new process on a loaded machine under wine included,
// which 2 s did not always allow.
constexpr int kTimeLimitSeconds = 5;
constexpr auto kRunLimit = std::chrono::seconds(30);
// The request whose answer never comes is held until the cell removes its rule, after the run; the
// hold outlasts the run's limit.
constexpr auto kHold = std::chrono::seconds(60);

enum class Fault { Refused, Untrusted, NoAnswer, Status401, Status403, Status500, NotJson, Cut };
const std::vector<Fault> kFaults = {Fault::Refused,   Fault::Untrusted, Fault::NoAnswer,
                                    Fault::Status401, Fault::Status403, Fault::Status500,
                                    Fault::NotJson,   Fault::Cut};

std::string faultName(Fault fault) {
    switch (fault) {
        case Fault::Refused:
            return "Refused";
        case Fault::Untrusted:
            return "Untrusted";
        case Fault::NoAnswer:
            return "NoAnswer";
        case Fault::Status401:
            return "Status401";
        case Fault::Status403:
            return "Status403";
        case Fault::Status500:
            return "Status500";
        case Fault::NotJson:
            return "NotJson200";
        case Fault::Cut:
            return "Truncated";
    }
    return "?";
}

enum class Workflow { Install, Uninstall };

// Where a row's faulty run starts from.
enum class Start {
    Empty,              // alert definitions only
    ActionsIncomplete,  // both actions, each with only its first three properties, no assignment
    Installed,          // a complete install
};

// One SWIS operation of one workflow.
struct Operation {
    Workflow workflow;
    std::string name;      // for test names
    std::string selector;  // the server's fault selector
    std::string stage;     // the stage named in the operation's own failure texts
    Start start;
    bool first;  // the workflow's first request: its connection can be refused for real
};

const std::vector<Operation> kOperations = {
    {Workflow::Install, "AlertQuery", "query:Orion.AlertConfigurations", "alert fetch",
     Start::Empty, true},
    {Workflow::Install, "ActionQuery", "query:Orion.Actions", "action fetch", Start::Empty, false},
    {Workflow::Install, "ActionCreation", "create:Orion.Actions", "action creation", Start::Empty,
     false},
    {Workflow::Install, "PropertyCreation", "create:Orion.ActionsProperties",
     "action property creation", Start::Empty, false},
    {Workflow::Install, "PropertyQuery", "query:Orion.ActionsProperties", "action property fetch",
     Start::ActionsIncomplete, false},
    {Workflow::Install, "AssignmentQuery", "query:Orion.ActionsAssignments", "assignment fetching",
     Start::Empty, false},
    {Workflow::Install, "AssignmentCreation", "create:Orion.ActionsAssignments",
     "action assignment", Start::Empty, false},
    {Workflow::Uninstall, "ActionQuery", "query:Orion.Actions", "action fetch", Start::Installed,
     true},
    {Workflow::Uninstall, "Deletion", "delete", "resource deletion", Start::Installed, false},
};

// What a cell's faulty run must show: its exit status and, for a failure, the error text after
// the handler's heading.
struct Expectation {
    int status;
    std::string text;  // empty: the success line
    std::string why;
};

const std::string kInstallFailed = "Error Installing Orvella Integration:\r\n";
const std::string kUninstallFailed = "Error Uninstalling Orvella Integration:\r\n";
const std::string kInstalled = "Orvella SolarWinds integration installed\r\n";
const std::string kUninstalled = "Orvella SolarWinds integration uninstalled\r\n";

std::string unreachable(const Operation& op) {
    return "Cannot reach SolarWinds server (during " + op.stage + ")";
}
std::string invalid(const Operation& op) {
    return "SolarWinds server returned an invalid response (during " + op.stage + ")";
}

// The outcome the design gives each cell; nothing for a cell that cannot arise: a certificate is
// checked on the workflow's first request, so only that operation can meet an untrusted one.
std::optional<Expectation> expectationFor(const Operation& op, Fault fault) {
    if (fault == Fault::Untrusted && !op.first) return std::nullopt;
    bool transport = fault == Fault::Refused || fault == Fault::Untrusted ||
                     fault == Fault::NoAnswer || fault == Fault::Cut;
    bool status =
        fault == Fault::Status401 || fault == Fault::Status403 || fault == Fault::Status500;
    const std::string& selector = op.selector;
    if (op.workflow == Workflow::Uninstall && selector == "delete" && fault == Fault::Cut) {
        return Expectation{0, "",
                           "the deletion took effect before its answer was cut off: the action "
                           "is gone when looked up again"};
    }
    if (selector == "create:Orion.ActionsProperties" && fault == Fault::Cut) {
        return Expectation{0, "",
                           "each property was created before its answer was cut off: it is "
                           "there when the action's properties are read back"};
    }
    if (fault == Fault::NotJson && selector == "delete") {
        return Expectation{1,
                           kTriggerTitle +
                               " is still on the SolarWinds server after its deletion was "
                               "answered as done",
                           "the answer to a deletion is not read, but the action is still listed "
                           "when looked up again"};
    }
    if (selector == "query:Orion.ActionsAssignments") {
        return Expectation{1, "Could not fetch action assignments from SolarWinds server",
                           "the assignment step replaces the query's own text"};
    }
    if (transport) return Expectation{1, unreachable(op), "no (complete) answer"};
    if (status) return Expectation{1, invalid(op), "status other than 200"};
    if (fault == Fault::NotJson) {
        return Expectation{1, invalid(op),
                           "a 200 answer that is not a query answer or the new entity's URI"};
    }
    return std::nullopt;
}

// A short mark for the table.
std::string mark(const Expectation& expected) {
    if (expected.status == 0) return "ok";
    if (expected.text.starts_with("Cannot reach")) return "reach";
    if (expected.text.starts_with("SolarWinds server returned")) return "invalid";
    if (expected.text.starts_with("Could not fetch")) return "assign";
    if (expected.text.starts_with("Could not find")) return "lost";
    if (expected.text.find(" is still on ") != std::string::npos) return "left";
    return "?";
}

struct Cell {
    Operation op;
    Fault fault;
};

std::string rowName(const Operation& op) {
    return std::string(op.workflow == Workflow::Install ? "Install" : "Uninstall") + op.name;
}

std::string cellName(const Cell& cell) {
    return rowName(cell.op) + "_" + faultName(cell.fault);
}

// How GoogleTest shows a cell in its messages.
void PrintTo(const Cell& cell, std::ostream* out) {
    *out << cellName(cell) << " (" << cell.op.selector << ")";
}

// Distinct requests of the log (a request that libcurl sends again after a dropped connection
// counts once) whose method is `method` (any when empty) and whose target holds `part`.
std::size_t countRequests(const json& log, const std::string& method, const std::string& part) {
    std::set<std::string> seen;
    for (const auto& request : log) {
        std::string target = request["target"].get<std::string>();
        if ((method.empty() || request["method"] == method) &&
            target.find(part) != std::string::npos) {
            seen.insert(request["method"].get<std::string>() + " " + target + " " +
                        request["body"].get<std::string>());
        }
    }
    return seen.size();
}

// What a failing run must not have sent after its failure: the workflow stops at the failing
// stage (the other action's task goes on, and so do the other assignment tasks).
std::string sentAfterFailure(const Operation& op, const json& log) {
    const std::string properties = "Create/Orion.ActionsProperties";
    const std::string assignments = "Create/Orion.ActionsAssignments";
    std::string problems;
    auto atMost = [&](std::size_t most, const std::string& method, const std::string& part) {
        std::size_t count = countRequests(log, method, part);
        if (count > most) {
            problems += std::to_string(count) + " " + (method.empty() ? "" : method + " ") +
                        "requests to '" + part + "'; ";
        }
    };
    if (op.selector == "query:Orion.AlertConfigurations") atMost(1, "", "");
    if (op.selector == "create:Orion.Actions") {
        atMost(0, "", properties);
        atMost(0, "", "Orion.ActionsAssignments");
    }
    if (op.selector == "create:Orion.ActionsProperties") {
        atMost(2, "", properties);  // the first of each action
        atMost(0, "", "Orion.ActionsAssignments");
    }
    if (op.selector == "query:Orion.ActionsAssignments") atMost(0, "", assignments);
    if (op.workflow == Workflow::Uninstall && op.selector == "query:Orion.Actions") {
        atMost(1, "", "");  // the reset title is not looked up
    }
    if (op.selector == "delete") {
        atMost(1, "DELETE", "");
        atMost(1, "GET", "");
    }
    return problems;
}

std::filesystem::path resultFolder() {
    return std::filesystem::path(ORVELLA_BINARY_DIR) / "reliability-fault-matrix";
}

testing::SwisServerOptions withAlerts(int alerts) {
    testing::SwisServerOptions options;
    options.alerts = alerts;
    return options;
}

#ifdef _WIN32
using Socket = SOCKET;
using SocketLength = int;
constexpr Socket kNoSocket = INVALID_SOCKET;
void closeSocket(Socket socket) {
    closesocket(socket);
}
#else
using Socket = int;
using SocketLength = socklen_t;
constexpr Socket kNoSocket = -1;
void closeSocket(Socket socket) {
    ::close(socket);
}
#endif

// The server, an installed state to start uninstall cells from, and a port nothing listens on,
// shared by the cells of one test program.
class Shared {
  public:
    Shared() : server_(withAlerts(kAlerts)) {
        // A socket bound but not listening: connections to its port are refused.
#ifdef _WIN32
        WSADATA winsock;
        WSAStartup(MAKEWORD(2, 2), &winsock);
#endif
        closedSocket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (closedSocket_ == kNoSocket ||
            ::bind(closedSocket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            throw std::runtime_error("no closed port");
        }
        SocketLength length = sizeof address;
        ::getsockname(closedSocket_, reinterpret_cast<sockaddr*>(&address), &length);
        closedUrl_ = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port));

        server_.reset(kAlerts);
        fresh_ = server_.state();
        ProgramRun run = RunProgram(withTrust(InstallArgs(ValuesFor(server_))));
        installed_ = server_.state();
        if (!run.end.Exited(0) || !InstallProblems(installed_).empty()) {
            throw std::runtime_error("the fault-free install failed: " + run.output);
        }
        incomplete_ = installed_;
        incomplete_["assignments"] = json::array();
        json kept = json::array();
        std::map<long long, int> count;
        for (const auto& row : installed_["properties"]) {
            if (++count[row["ActionID"].get<long long>()] <= 3) kept.push_back(row);
        }
        incomplete_["properties"] = kept;
    }
    ~Shared() {
        closeSocket(closedSocket_);
    }

    SwisServerProcess& server() {
        return server_;
    }
    const std::string& closedUrl() const {
        return closedUrl_;
    }
    std::vector<std::string> withTrust(std::vector<std::string> args) const {
        args.push_back("--sw_ca_cert");
        args.push_back(server_.caCertFile());
        return args;
    }
    const json& start(Start start) const {
        switch (start) {
            case Start::Empty:
                return fresh_;
            case Start::ActionsIncomplete:
                return incomplete_;
            case Start::Installed:
                return installed_;
        }
        return fresh_;
    }

  private:
    SwisServerProcess server_;
    Socket closedSocket_ = kNoSocket;
    std::string closedUrl_;
    json fresh_, installed_, incomplete_;
};

class FaultMatrix : public ::testing::TestWithParam<Cell> {
  protected:
    static void SetUpTestSuite() { shared_ = std::make_unique<Shared>(); }
    static void TearDownTestSuite() { shared_.reset(); }

    static void record(const Cell& cell, const std::string& result) {
        std::filesystem::create_directories(resultFolder());
        std::ofstream(resultFolder() / cellName(cell)) << result;
    }

    static std::unique_ptr<Shared> shared_;
};

std::unique_ptr<Shared> FaultMatrix::shared_;

TEST_P(FaultMatrix, FailsWithItsTextAndAFaultFreeRunCompletes) {
    const Cell& cell = GetParam();
    const Operation& op = cell.op;
    auto expected = expectationFor(op, cell.fault);
    ASSERT_TRUE(expected.has_value()) << "not a cell of the matrix";
    SwisServerProcess& server = shared_->server();
    server.clearFaults();
    server.putState(shared_->start(op.start));
    server.clearRequests();
    server.resetCounters();

    InstallValues values = ValuesFor(server);
    // One attempt per request, so that each cell shows the failure itself, not its retry. Only
    // the cell whose answer never comes gets a short exchange limit: every other fault answers at
    // once, and a short limit on every exchange is one that a loaded machine's first exchange of a
    // new process (under wine above all) can pass, ending a healthy request as unreachable.
    std::vector<std::string> env = {"ORVELLA_SW_RETRIES=0"};
    std::vector<std::string> faultyEnv = env;
    if (cell.fault == Fault::NoAnswer)
        faultyEnv.push_back("ORVELLA_SW_TIMEOUT=" + std::to_string(kTimeLimitSeconds));
    bool trusted = cell.fault != Fault::Untrusted;
    json fault = {{"op", op.selector}};
    switch (cell.fault) {
        case Fault::Refused:
            if (op.first) {
                values.url = shared_->closedUrl();
            } else {
                fault["drop"] = true;  // the connection closes without an answer
            }
            break;
        case Fault::Untrusted:
            break;
        case Fault::NoAnswer:
            fault = testing::HoldRule(op.selector, 0, kHold);
            break;
        case Fault::Status401:
            fault["status"] = 401;
            break;
        case Fault::Status403:
            fault["status"] = 403;
            break;
        case Fault::Status500:
            fault["status"] = 500;
            break;
        case Fault::NotJson:
            fault["status"] = 200;
            fault["body"] = "<html>Service Unavailable</html>";
            fault["content_type"] = "text/html";
            break;
        case Fault::Cut:
            fault["truncate"] = true;
            break;
    }
    if (fault.size() > 1) server.addFault(fault);

    auto args = op.workflow == Workflow::Install ? InstallArgs(values) : UninstallArgs(values);
    if (trusted) args = shared_->withTrust(args);
    ProgramRun faulty = RunProgram(args, faultyEnv, kRunLimit);
    if (fault.size() > 1) {
        // The fault met the operation: the cell tested what it names.
        json rules = json::parse(testing::HttpExchange("GET", server.baseUrl() + "/_control/faults",
                                                       "", server.caCertFile())
                                     .body);
        ASSERT_EQ(rules.size(), 1u);
        EXPECT_GE(rules[0]["applied"].get<int>(), 1) << rules.dump();
    }
    server.clearFaults();
    WaitUntilIdle(server);

    // The faulty run: ends by itself within the run's limit, with the design's status and text.
    bool install = op.workflow == Workflow::Install;
    std::string shown;
    if (expected->status == 0) {
        shown = install ? kInstalled : kUninstalled;
    } else {
        shown = (install ? kInstallFailed : kUninstallFailed) + expected->text;
    }
    bool ended = !faulty.end.timedOut && faulty.end.exited;
    EXPECT_TRUE(ended) << "killed or hung; signal " << faulty.end.signal << "\n" << faulty.output;
    EXPECT_TRUE(faulty.end.Exited(expected->status))
        << "status " << faulty.end.status << " (" << expected->why << ")\n"
        << faulty.output;
    EXPECT_TRUE(faulty.output.ends_with(shown))
        << "expected to end with: " << shown << " (" << expected->why << ")\nshown:\n"
        << faulty.output;
    // Standard error holds nothing but, after a failure, the lines that say where to look (and
    // the certificate an untrusted server presented).
    std::string hints = faulty.errors;
    while (hints.starts_with("Hint: ") || hints.starts_with("Server certificate: SHA-256 "))
        hints.erase(0, hints.find('\n') + 1);
    EXPECT_TRUE(expected->status == 0 ? faulty.errors.empty()
                                      : hints.starts_with("Details are in the log file ") &&
                                            hints.find('\n') + 1 == hints.size())
        << faulty.errors;
    if (expected->status != 0) {
        EXPECT_EQ(sentAfterFailure(op, server.requests()), "");
    }

    // The fault-free run converges.
    values = ValuesFor(server);
    args = op.workflow == Workflow::Install ? InstallArgs(values) : UninstallArgs(values);
    ProgramRun again = RunProgram(shared_->withTrust(args), env, kRunLimit);
    EXPECT_TRUE(again.end.Exited(0)) << again.output;
    EXPECT_TRUE(again.output.ends_with(install ? kInstalled : kUninstalled)) << again.output;
    json state = server.state();
    std::string problems = install ? InstallProblems(state) : UninstallProblems(state);
    EXPECT_EQ(problems, "") << state.dump(1);

    record(cell, (HasFailure() ? "FAIL " : "PASS ") + mark(*expected));
}

std::vector<Cell> cells() {
    std::vector<Cell> all;
    for (const auto& op : kOperations) {
        for (Fault fault : kFaults) {
            if (expectationFor(op, fault)) all.push_back({op, fault});
        }
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Cells, FaultMatrix, ::testing::ValuesIn(cells()),
                         [](const ::testing::TestParamInfo<Cell>& param) {
                             return cellName(param.param);
                         });

// With retries on, as the program runs by default: a transient failure (a 5xx answer, a dropped
// connection, an answer cut off) costs one more request and the run succeeds; a refusal and an
// untrusted certificate are met once and fail the run at once. The server's request log shows
// how often each request was sent.
struct RetryCase {
    std::string name;
    Workflow workflow;
    json fault;                // on the faulty run; none for the untrusted certificate
    int status;                // the run's exit status
    std::string text;          // the error after the handler's heading; empty for success
    std::string method, part;  // the requests the fault is about: method and part of the target
    int repeats;               // how many of them repeat one sent before
};

class FaultMatrixRetries : public ::testing::TestWithParam<RetryCase> {
  protected:
    static void SetUpTestSuite() { shared_ = std::make_unique<Shared>(); }
    static void TearDownTestSuite() { shared_.reset(); }
    static std::unique_ptr<Shared> shared_;
};

std::unique_ptr<Shared> FaultMatrixRetries::shared_;

// How many requests of the log with `method` and a target holding `part` repeat one sent before
// (same target and body).
int repeatedRequests(const json& log, const std::string& method, const std::string& part) {
    std::set<std::string> seen;
    int repeats = 0;
    for (const auto& request : log) {
        if (request["method"] != method ||
            request["target"].get<std::string>().find(part) == std::string::npos) {
            continue;
        }
        std::string key = request["method"].get<std::string>() + " " +
                          request["target"].get<std::string>() + " " +
                          request["body"].get<std::string>();
        if (!seen.insert(key).second) ++repeats;
    }
    return repeats;
}

TEST_P(FaultMatrixRetries, TransientFailuresAreRetriedRefusalsAreNot) {
    const RetryCase& c = GetParam();
    SwisServerProcess& server = shared_->server();
    bool install = c.workflow == Workflow::Install;
    server.clearFaults();
    server.putState(shared_->start(install ? Start::Empty : Start::Installed));
    server.clearRequests();
    if (!c.fault.is_null()) server.addFault(c.fault);

    InstallValues values = ValuesFor(server);
    auto args = install ? InstallArgs(values) : UninstallArgs(values);
    bool untrusted = c.fault.is_null();
    if (untrusted) {
        args.push_back("--debug");  // the failures and retries of each request on standard error
    } else {
        args = shared_->withTrust(args);
    }
    ProgramRun run = RunProgram(args, {}, kRunLimit);
    server.clearFaults();
    WaitUntilIdle(server);

    EXPECT_TRUE(run.end.Exited(c.status)) << run.output << run.errors;
    std::string shown = c.text.empty() ? (install ? kInstalled : kUninstalled)
                                       : (install ? kInstallFailed : kUninstallFailed) + c.text;
    EXPECT_TRUE(run.output.ends_with(shown)) << run.output;
    json log = server.requests();
    EXPECT_EQ(repeatedRequests(log, c.method, c.part), c.repeats) << log.dump(1);
    if (c.status == 0) {
        json state = server.state();
        EXPECT_EQ(install ? InstallProblems(state) : UninstallProblems(state), "") << state.dump(1);
    }
    if (untrusted) {
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(run.errors.find("sending it again"), std::string::npos) << run.errors;
        EXPECT_NE(run.errors.find("SWIS GET request (during alert fetch) failed: "),
                  std::string::npos)
            << run.errors;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FaultMatrixRetries,
    ::testing::Values(
        RetryCase{"AssignmentCreation503",
                  Workflow::Install,
                  {{"op", "create:Orion.ActionsAssignments"}, {"status", 503}, {"times", 1}},
                  0,
                  "",
                  "POST",
                  "Create/Orion.ActionsAssignments",
                  1},
        RetryCase{"PropertyCreationDropped",
                  Workflow::Install,
                  {{"op", "create:Orion.ActionsProperties"}, {"drop", true}, {"times", 1}},
                  0,
                  "",
                  "POST",
                  "Create/Orion.ActionsProperties",
                  1},
        RetryCase{"AlertQueryTruncated",
                  Workflow::Install,
                  {{"op", "query:Orion.AlertConfigurations"}, {"truncate", true}, {"times", 1}},
                  0,
                  "",
                  "GET",
                  "Orion.AlertConfigurations",
                  1},
        RetryCase{"Deletion503",
                  Workflow::Uninstall,
                  {{"op", "delete"}, {"status", 503}, {"times", 1}},
                  0,
                  "",
                  "DELETE",
                  "",
                  1},
        RetryCase{"AlertQuery401",
                  Workflow::Install,
                  {{"op", "query:Orion.AlertConfigurations"}, {"status", 401}},
                  1,
                  "SolarWinds server returned an invalid response (during alert fetch)",
                  "GET",
                  "",
                  0},
        RetryCase{"ActionCreation400",
                  Workflow::Install,
                  {{"op", "create:Orion.Actions"}, {"status", 400}, {"times", 1}},
                  1,
                  "SolarWinds server returned an invalid response (during action creation)",
                  "POST",
                  "Create/Orion.Actions",
                  0},
        RetryCase{"Untrusted", Workflow::Install, json(), 1,
                  "Cannot reach SolarWinds server (during alert fetch)", "GET", "", 0}),
    [](const ::testing::TestParamInfo<RetryCase>& param) { return param.param.name; });

// Prints the table of every recorded cell when the test program ends.
class MatrixTable : public ::testing::Environment {
  public:
    void TearDown() override {
        if (!std::filesystem::exists(resultFolder())) return;
        constexpr int kWidth = 13;
        auto pad = [](std::string text, std::size_t width) {
            text.resize(std::max(text.size(), width), ' ');
            return text;
        };
        std::string table =
            "\nFault matrix (PASS/FAIL and the expected outcome):\n" + pad("operation", 60);
        for (Fault fault : kFaults) table += pad(faultName(fault), kWidth);
        table += "\n";
        for (const auto& op : kOperations) {
            table += pad(rowName(op) + " " + op.selector, 60);
            for (Fault fault : kFaults) {
                std::string entry = "n/a";
                if (expectationFor(op, fault)) {
                    std::ifstream in(resultFolder() / cellName({op, fault}));
                    entry = "-";
                    std::getline(in, entry);
                }
                table += pad(entry, kWidth);
            }
            table += "\n";
        }
        table +=
            "reach: \"Cannot reach SolarWinds server (during <stage>)\", exit 1; invalid: "
            "\"SolarWinds server returned an invalid response (during <stage>)\", exit 1;\n"
            "assign: \"Could not fetch action assignments from SolarWinds server\", exit 1; "
            "left: \"<action> is still on the SolarWinds server after its deletion was answered "
            "as done\", exit 1;\nok: the run succeeds (exit 0);\nn/a: the certificate is met on "
            "the first request "
            "only; -: not run. Each cell runs with retries off (ORVELLA_SW_RETRIES=0) and then "
            "converges on a fault-free run.\n";
        std::fputs(table.c_str(), stdout);
    }
};

const auto* const kTable = ::testing::AddGlobalTestEnvironment(new MatrixTable);

}  // namespace
}  // namespace orvella::reliability
