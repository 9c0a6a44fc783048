// The checks made on connection settings before any request: what a person types against what the
// program uses or the message it refuses it with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/setting_checks.h"
#include "settings/setting_table.h"

namespace orvella::settings {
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

// Each address is refused before anything is sent, naming the setting and never showing the
// address (which may hold a password).
TEST(ServerBaseUrl, RefusesAnAddressThatCannotBeMeantNamingTheSettingOnly) {
    const std::pair<std::string, std::string> cases[] = {
        {"https://:17774",
         "'sw_server_url' names no host, for example "
         "https://orion.example.net:17774"},
        {"https:///SolarWinds/InformationService/v3/Json",
         "'sw_server_url' names no host, for example https://orion.example.net:17774"},
        {"https://orion:0",
         "'sw_server_url' has a port outside 1 to 65535, for example "
         "https://orion.example.net:17774"},
        {"https://orion:65536",
         "'sw_server_url' has a port outside 1 to 65535, for example "
         "https://orion.example.net:17774"},
        {"https://orion:17774x",
         "'sw_server_url' has a port outside 1 to 65535, for example "
         "https://orion.example.net:17774"},
        {"https://orion:17774/?x=1",
         "'sw_server_url' must not have a query (?...) or a fragment "
         "(#...), for example https://orion.example.net:17774"},
        {"https://orion:17774#top",
         "'sw_server_url' must not have a query (?...) or a fragment "
         "(#...), for example https://orion.example.net:17774"},
        {"https://admin:s3cret@orion:17774",
         "'sw_server_url' must not hold a user name or password before the host; give them as "
         "the SolarWinds user name and password"},
        {"https://admin@orion:17774",
         "'sw_server_url' must not hold a user name or password before the host; give them as "
         "the SolarWinds user name and password"},
    };
    for (const auto& [typed, message] : cases) {
        Result<std::string> got = ServerBaseUrl("'sw_server_url'", typed);
        ASSERT_FALSE(got) << typed;
        EXPECT_EQ(got.error().text, message) << typed;
    }
    for (const std::string fine :
         {"https://orion:1", "https://orion:65535", "http://[::1]:17774", "https://orion"}) {
        EXPECT_TRUE(ServerBaseUrl("'sw_server_url'", fine)) << fine;
    }
}

TEST(OrvellaEndpoint, TrimsLowersSchemeAndHostAndDropsOneTrailingSlash) {
    const std::pair<std::string, std::string> cases[] = {
        {"https://integrations.orvella.test/oim/solarwinds/alerts",
         "https://integrations.orvella.test/oim/solarwinds/alerts"},
        {" \thttps://integrations.orvella.test/oim/solarwinds/alerts/\r\n",
         "https://integrations.orvella.test/oim/solarwinds/alerts"},
        {"HTTPS://Integrations.Orvella.TEST:8443/OIM/Alerts",
         "https://integrations.orvella.test:8443/OIM/Alerts"},
        {"http://10.0.0.7/", "http://10.0.0.7"},
        {"https://host//", "https://host/"},
        {"https://[fd00::7]:8443/o%20im/a-b_c.d~e", "https://[fd00::7]:8443/o%20im/a-b_c.d~e"},
    };
    for (const auto& [typed, endpoint] : cases) {
        Result<std::string> got = OrvellaEndpoint("'ov_api_url'", typed);
        ASSERT_TRUE(got) << typed << ": " << got.error().text;
        EXPECT_EQ(*got, endpoint) << typed;
    }
}

// An endpoint is stored in the actions and read by the server when an alert fires: what it would
// read otherwise than we do, or store a secret of, is refused.
TEST(OrvellaEndpoint, RefusesWhatCannotBeAnEndpoint) {
    const std::string kUserInfo =
        "'ov_api_url' must not hold a user name or password before the host: SolarWinds would "
        "keep them in the actions, where anyone who may read the actions sees them";
    const std::string kNoHost =
        "'ov_api_url' names no valid host: a host name, an IPv4 address or an IPv6 address in "
        "brackets";
    const std::string kRawPath =
        "'ov_api_url' has a character in its path that an address cannot carry as it is, such "
        "as a blank or a double quote; percent-encode it";
    const std::pair<std::string, std::string> cases[] = {
        {"integrations.orvella.test/alerts",
         "'ov_api_url' must be an http:// or https:// address with a host"},
        {"ftp://integrations.orvella.test",
         "'ov_api_url' must be an http:// or https:// address "
         "with a host"},
        {"https:///alerts", "'ov_api_url' must be an http:// or https:// address with a host"},
        {"https://host:99999/alerts", "'ov_api_url' has a port outside 1 to 65535"},
        {"https://host/alerts?token=abc",
         "'ov_api_url' must not have a query (?...) or a fragment (#...)"},
        {"https://host/alerts#x", "'ov_api_url' must not have a query (?...) or a fragment (#...)"},
        {"https://u:pw@host/oim", kUserInfo},
        {"https://token@host/oim", kUserInfo},
        {"https://localhost /oim", kNoHost},
        {"https://local host/oim", kNoHost},
        {"https://[::1/oim", kNoHost},
        {"https://-/oim", kNoHost},
        {"https://host\"/oim", kNoHost},
        {"https://host/o im", kRawPath},
        {"https://host/o\"im", kRawPath},
        {"https://host/o\\im", kRawPath},
        {"https://host/50%", kRawPath},
    };
    for (const auto& [typed, message] : cases) {
        Result<std::string> got = OrvellaEndpoint("'ov_api_url'", typed);
        ASSERT_FALSE(got) << typed;
        EXPECT_EQ(got.error().text, message) << typed;
    }
}

// One loop over the table cleans every field the way its setting says and names a refused one by
// the face's name for it.
TEST(CheckSettings, CleansEachSettingByItsShapeAndNamesARefusalTheFacesWay) {
    solarwinds::SolarWindsServer values;
    installer::OrvellaTarget target;
    values.URL = " https://orion:17774/SolarWinds/InformationService/v3/Json/ ";
    values.Username = " admin ";
    values.Password = " pass word\r";
    target.AppKey = "app-key-0123\r\n";
    target.APIToken = "\ttoken-0123456789 ";
    target.OrvellaApiUrl = "HTTPS://Integrations.Orvella.test/alerts/ ";
    auto form = [&values, &target](const Setting& setting) {
        return std::optional(FormField(setting, values, target));
    };
    ASSERT_TRUE(CheckSettings(form));
    EXPECT_EQ(values.URL, "https://orion:17774");
    EXPECT_EQ(values.Username, " admin ");
    EXPECT_EQ(values.Password, " pass word\r");
    EXPECT_EQ(target.AppKey, "app-key-0123");
    EXPECT_EQ(target.APIToken, "token-0123456789");
    EXPECT_EQ(target.OrvellaApiUrl, "https://integrations.orvella.test/alerts");

    target.OrvellaApiUrl = "https://integrations.orvella.test/alerts?token=x";
    Status refused = CheckSettings(form);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text,
              "'Orvella API URL' must not have a query (?...) or a fragment (#...)");

    // A setting the face does not take is left alone.
    Status skipped =
        CheckSettings([&values, &target](const Setting& setting) -> std::optional<SettingField> {
            if (setting.option == "ov_api_url") return std::nullopt;
            return FormField(setting, values, target);
        });
    EXPECT_TRUE(skipped);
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
}  // namespace orvella::settings
