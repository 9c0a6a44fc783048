// The checks made on connection settings before any request: what a person types against what the
// program uses or the message it refuses it with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/setting_checks.h"

namespace orvella::cmd {
namespace {

TEST(ServerBaseUrl, DropsBlanksAndThePastedServicePath) {
    const std::pair<std::string, std::string> cases[] = {
        {"https://orion:17774", "https://orion:17774"},
        {"  https://orion:17774 \t", "https://orion:17774"},
        {"https://orion:17774/SolarWinds/InformationService/v3/Json", "https://orion:17774"},
        {"https://orion:17774/SolarWinds/InformationService/v3/Json/", "https://orion:17774"},
        {"https://orion:17774/solarwinds/informationservice/V3/JSON/", "https://orion:17774"},
        {" HTTPS://orion:17774/SolarWinds/InformationService/v3/Json ", "HTTPS://orion:17774"},
        {"http://10.0.0.5:17774/base/SolarWinds/InformationService/v3/Json",
         "http://10.0.0.5:17774/base"},
        // Only the whole service path at the end is taken off.
        {"https://orion:17774/InformationService/v3/Json",
         "https://orion:17774/InformationService/v3/Json"},
        {"https://orion:17774/SolarWinds/InformationService/v3/Json/Query",
         "https://orion:17774/SolarWinds/InformationService/v3/Json/Query"},
    };
    for (const auto& [typed, base] : cases) {
        Result<std::string> got = ServerBaseUrl("'sw_server_url'", typed);
        ASSERT_TRUE(got) << typed << ": " << got.error().text;
        EXPECT_EQ(*got, base) << typed;
    }
}

TEST(ServerBaseUrl, RefusesAnAddressWithoutHttpOrHttpsShowingTheExpectedForm) {
    for (const std::string typed : {"orion:17774", "orion.example.net", "ftp://orion:17774",
                                    "https:/orion:17774", "//orion:17774", " ", "httpsx://orion"}) {
        Result<std::string> got = ServerBaseUrl("'sw_server_url'", typed);
        ASSERT_FALSE(got) << typed;
        EXPECT_EQ(got.error().text,
                  "'sw_server_url' must start with http:// or https://, for example "
                  "https://orion.example.net:17774");
    }
}

TEST(SettingChecks, RefuseAlertVariablesAndTextThatIsNotUtf8NamingTheSettingOnly) {
    EXPECT_TRUE(CheckNoAlertVariable("'ov_app_key'", "key$with{braces}and$"));
    Status variable = CheckNoAlertVariable("'ov_app_key'", "secret${AlertName}");
    ASSERT_FALSE(variable);
    EXPECT_EQ(variable.error().text,
              "'ov_app_key' must not contain \"${\": SolarWinds would take it for an alert "
              "variable and change it whenever an alert fires");

    EXPECT_TRUE(CheckUtf8("'sw_password'", "p\xc3\xa4ss"));
    Status latin1 = CheckUtf8("'sw_password' (from ORVELLA_SW_PASSWORD)", "p\xe4ss");
    ASSERT_FALSE(latin1);
    EXPECT_EQ(latin1.error().text,
              "'sw_password' (from ORVELLA_SW_PASSWORD) is not valid UTF-8 text");
}

}  // namespace
}  // namespace orvella::cmd
