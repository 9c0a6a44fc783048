// Shared helpers of the reliability tests: running the real program on a terminal against the
// stand-in SWIS server, and judging what the server holds afterwards.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/exit_result.h"
#include "support/swis_server_process.h"

namespace orvella::reliability {

#ifdef _WIN32
// The build folder as a program under wine names it (drive Z: is the host's root).
inline const std::string kProgram = "Z:" ORVELLA_BINARY_DIR "/orvella-solarwinds-setup.exe";
#else
inline const std::string kProgram = ORVELLA_BINARY_DIR "/orvella-solarwinds-setup";
#endif
inline const std::string kTriggerTitle = "Send to Orvella - Trigger";
inline const std::string kResetTitle = "Send to Orvella - Reset";

// How one run of the program ended and what it showed.
struct ProgramRun {
    testing::ExitResult end;
    std::string output;  // the terminal
    std::string errors;  // standard error
    std::chrono::milliseconds took{0};
};

// Runs `program` with `args` on a terminal, with the proxy variables and ORVELLA_SW_CA_CERT
// removed and `env` added; waits at most `limit` for it to end (then it is killed: timedOut).
// On Windows its standard output and error are pipes (`output` and `errors`) and its standard
// input is empty.
ProgramRun RunProgram(const std::vector<std::string>& args,
                      const std::vector<std::string>& env = {},
                      std::chrono::milliseconds limit = std::chrono::seconds(60),
                      const std::string& program = kProgram);

// The variables RunProgram removes from the program's environment when it is given `env`.
std::vector<std::string> VariablesRemovedFor(const std::vector<std::string>& env);

// The values an install is given.
struct InstallValues {
    std::string url;
    std::string username;
    std::string password;
    std::string token = "tok-123";
    std::string appKey = "key-456";
    std::string apiUrl = "http://127.0.0.1:9/oim";  // never contacted
};

InstallValues ValuesFor(const testing::SwisServerProcess& server);
// "install" with every option of `values` given on the command line.
std::vector<std::string> InstallArgs(const InstallValues& values);
// "uninstall" with the server options of `values`.
std::vector<std::string> UninstallArgs(const InstallValues& values);

// What is wrong with `state` as the outcome of a complete install: exactly one action of each
// title, each with the six properties (once each), and every alert definition assigned to the
// trigger action as "Trigger" and to the reset action as "Reset" exactly once, nothing else.
// Empty when nothing is wrong.
std::string InstallProblems(const nlohmann::json& state);
// What is wrong with `state` as the outcome of a complete uninstall: no action of either title,
// and no property or assignment of an action that no longer exists.
std::string UninstallProblems(const nlohmann::json& state);

// The rows of `state[table]` whose member `key` equals `value`.
std::vector<nlohmann::json> RowsWhere(const nlohmann::json& state, const std::string& table,
                                      const std::string& key, const nlohmann::json& value);
// The value of the property `name` of action `actionId`; empty when absent.
std::string PropertyValue(const nlohmann::json& state, long long actionId, const std::string& name);

// Waits (bounded) until the server handles no request, so that answers delayed past the
// program's own time limit have been given before the state is read.
void WaitUntilIdle(const testing::SwisServerProcess& server,
                   std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace orvella::reliability
