// Registering the command tree fills the connection settings with the option defaults, which the
// window face relies on as well.
#include <gtest/gtest.h>

#include <cstdlib>

#include "cmd/root.h"
#include "solarwinds/client.h"

namespace orvella {
namespace {

TEST(Registration, StoresOptionDefaultsIntoTheConnectionSettings) {
    ::setenv("HTTP_PROXY", "", 1);
    ::setenv("HTTPS_PROXY", "http://127.0.0.1:8443", 1);
    cmd::RegisterCommands();
    EXPECT_EQ(solarwinds::SW.OrvellaApiUrl, ORVELLA_DEFAULT_API_URL);
    EXPECT_EQ(solarwinds::SW.Proxy, "http://127.0.0.1:8443")
        << "HTTPS_PROXY when HTTP_PROXY is empty";
    EXPECT_EQ(solarwinds::SW.URL, "");

    ::setenv("HTTP_PROXY", "http://127.0.0.1:3128", 1);
    cmd::RegisterCommands();
    EXPECT_EQ(solarwinds::SW.Proxy, "http://127.0.0.1:8443")
        << "registered once, environment read once";
    ::unsetenv("HTTP_PROXY");
    ::unsetenv("HTTPS_PROXY");
}

}  // namespace
}  // namespace orvella
