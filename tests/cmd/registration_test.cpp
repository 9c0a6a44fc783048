// Building the command line binds every command's options to that run's own fields, with their
// defaults read from the environment as it is when the run starts.
#include <gtest/gtest.h>

#include <cstdlib>

#include "cmd/command_line.h"

namespace orvella {
namespace {

std::string valueOf(cmd::CommandLine& commandLine, std::string_view command,
                    std::string_view option) {
    cli::Command* found = commandLine.Find(command);
    if (found == nullptr) return "<no command>";
    cli::Flag* flag = found->Flags().Lookup(option);
    return flag ? flag->ValueText() : "<no option>";
}

TEST(Registration, EachRunStartsWithTheOptionDefaultsOfItsEnvironment) {
    ::setenv("HTTP_PROXY", "", 1);
    ::setenv("HTTPS_PROXY", "http://127.0.0.1:8443", 1);
    cmd::CommandLine first("test");
    EXPECT_EQ(valueOf(first, "install", "ov_api_url"), ORVELLA_DEFAULT_API_URL);
    EXPECT_EQ(valueOf(first, "install", "proxy"), "http://127.0.0.1:8443")
        << "HTTPS_PROXY when HTTP_PROXY is empty";
    EXPECT_EQ(valueOf(first, "install", "sw_server_url"), "");
    EXPECT_EQ(valueOf(first, "status", "ov_api_url"), "")
        << "status compares with an endpoint only when one is given";

    ::setenv("HTTP_PROXY", "http://127.0.0.1:3128", 1);
    cmd::CommandLine second("test");
    EXPECT_EQ(valueOf(second, "install", "proxy"), "http://127.0.0.1:3128")
        << "a run reads the environment it starts in";
    EXPECT_EQ(valueOf(first, "install", "proxy"), "http://127.0.0.1:8443") << "runs share nothing";
    ::unsetenv("HTTP_PROXY");
    ::unsetenv("HTTPS_PROXY");
}

// Setting an option of one command leaves the same option of the others, and of another run,
// alone: each is bound to its own command's fields.
TEST(Registration, CommandsKeepTheirOptionsApart) {
    cmd::CommandLine commandLine("test");
    ASSERT_TRUE(commandLine.Find("status")->Flags().Set("ov_api_url", "https://other.test/oim"));
    EXPECT_EQ(valueOf(commandLine, "install", "ov_api_url"), ORVELLA_DEFAULT_API_URL);
    cmd::CommandLine another("test");
    EXPECT_EQ(valueOf(another, "status", "ov_api_url"), "");
}

}  // namespace
}  // namespace orvella
