// The face a start gets, with a real display at hand (a virtual X server): anything typed after
// the program's name gets the command line even when standard output is a pipe, so help can be
// paged and an install from a schedule runs headless. (No arguments and output on a pipe open the
// window: the window tests start it that way.)
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/files.h"
#include "support/swis_server_process.h"

namespace orvella {
namespace {

const std::string kProgram = ORVELLA_BINARY_DIR "/orvella-solarwinds-setup";
const std::string kOnDisplay = ORVELLA_SOURCE_DIR "/tests/window/on_xvfb.sh";

// Runs the shell script `script` on a display of its own; what it wrote, standard error included.
std::string runOnDisplay(const std::string& script) {
    testing::TempFolder folder;
    const auto file = folder.path() / "run.sh";
    testing::WriteFile(file, script);
    FILE* pipe = ::popen(("'" + kOnDisplay + "' sh '" + file.string() + "' 2>&1").c_str(), "r");
    if (pipe == nullptr) return "popen failed";
    std::string out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
    return out;
}

TEST(FaceChoice, ArgumentsGetTheCommandLineEvenWithADisplayAndOutputOnAPipe) {
    testing::SwisServerProcess server({.alerts = 2, .extraArgs = {}});
    const std::string program = "'" + kProgram + "'";
    const std::string script =
        "unset HTTP_PROXY HTTPS_PROXY http_proxy https_proxy WAYLAND_DISPLAY GDK_BACKEND\n"
        "export ORVELLA_SW_CA_CERT='" +
        server.caCertFile() +
        "'\n"
        "xdpyinfo >/dev/null && echo \"display $DISPLAY is up\"\n"
        "{ timeout 60 " +
        program +
        " --help; echo \"help: exit status $?\"; } | cat\n"
        "{ timeout 60 " +
        program + " install -d " + server.baseUrl() + " -u " + server.adminUser() + " -p " +
        server.adminPassword() + " -t token -k key; echo \"install: exit status $?\"; } | cat\n";
    const std::string out = runOnDisplay(script);

    EXPECT_TRUE(out.starts_with("display :")) << out;
    EXPECT_NE(out.find(" is up\nThe orvella-solarwinds-setup utility is a small, command line "
                       "application for configuring your Orvella SolarWinds integration.\n\n"
                       "Usage:\n  orvella-solarwinds-setup [flags]\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Use \"orvella-solarwinds-setup [command] --help\" for more information "
                       "about a command.\nhelp: exit status 0\n"
                       "Orvella SolarWinds integration installed\r\ninstall: exit status 0\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(server.state()["actions"].size(), 2u);
}

}  // namespace
}  // namespace orvella
