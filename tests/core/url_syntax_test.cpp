#include "core/url_syntax.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvella {
namespace {

TEST(IsValidHost, TakesNamesAndAddressesAndRefusesTheRest) {
    for (const std::string host :
         {"localhost", "integrations.orvella.test", "Orvella-1.example.", "svc_a.corp", "a",
          "10.0.0.7", "255.255.255.255", "[::1]", "[fd00::7]", "[2001:db8:0:0:0:0:0:1]",
          "[::ffff:10.0.0.7]", "xn--mnchen-3ya.example"}) {
        EXPECT_TRUE(IsValidHost(host)) << host;
    }
    const std::vector<std::string> refused = {"",
                                              "-",
                                              "-host",
                                              "host-",
                                              "local host",
                                              "localhost ",
                                              "a..b",
                                              ".a",
                                              "[::1",
                                              "::1",
                                              "[]",
                                              "[:]",
                                              "[g::1]",
                                              "[::1]x",
                                              "256.0.0.1",
                                              "1.2.3",
                                              "010.0.0.1",
                                              "host\"",
                                              "h\xc3\xb6st",
                                              "h\x1b",
                                              std::string(64, 'a') + ".test"};
    for (const std::string& host : refused) {
        EXPECT_FALSE(IsValidHost(host)) << host;
    }
}

TEST(IsRawUrlPath, TakesWhatAUrlCarriesAsItIs) {
    for (const std::string path : {"", "/", "/oim/solarwinds", "/a-b_c.d~e!$&'()*+,;=:@/%2F%aa"}) {
        EXPECT_TRUE(IsRawUrlPath(path)) << path;
    }
    for (const std::string path : {"/a b", "/a\"b", "/a\\b", "/a<b>", "/a{b}", "/a|b", "/a^b",
                                   "/a`b", "/a[b]", "/\xc3\xa4", "/a\tb", "/a%", "/a%2", "/a%zz"}) {
        EXPECT_FALSE(IsRawUrlPath(path)) << path;
    }
}

}  // namespace
}  // namespace orvella
