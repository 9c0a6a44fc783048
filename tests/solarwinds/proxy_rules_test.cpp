// Which proxy a request takes, from a fixed environment.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

#include "solarwinds/proxy.h"

namespace orvella::solarwinds::transport {
namespace {

// Runs ProxyFor against a made-up set of variables and compares the proxy it picks with the one
// each table row expects. The test body copies a row's map into this shared global, and lookup,
// handed to ProxyFor as its way to read variables, answers from it, so the real process
// environment plays no part. An empty expected string means the request goes direct. Two tables
// feed the same test body: one for the proxy variables and loopback hosts, one for NO_PROXY lists.
std::map<std::string, std::string, std::less<>> environment;

// An absent variable gives nullopt, while one set to an empty text gives that text, so ProxyFor
// sees the two as different inputs. The map's std::less<> lets find take the string_view without
// building a string.
std::optional<std::string> lookup(std::string_view name) {
    auto found = environment.find(name);
    if (found == environment.end()) return std::nullopt;
    return found->second;
}

struct ProxyCase {
    std::map<std::string, std::string, std::less<>> env;
    const char* scheme;
    const char* host;
    int port;
    const char* proxy;
};

// GoogleTest finds this by argument type, so it has to stay in the namespace of ProxyCase; without
// it a failing row would be shown as raw bytes.
void PrintTo(const ProxyCase& c, std::ostream* out) {
    for (const auto& [name, value] : c.env) *out << name << "=" << value << " ";
    *out << c.scheme << "://" << c.host << ":" << c.port;
}

class ProxyRules : public ::testing::TestWithParam<ProxyCase> {};

TEST_P(ProxyRules, PicksTheProxyOrGoesDirect) {
    // Assigning replaces the whole map, so no variable of an earlier row is left over.
    environment = GetParam().env;
    EXPECT_EQ(ProxyFor(GetParam().scheme, GetParam().host, GetParam().port, lookup),
              GetParam().proxy)
        << GetParam().scheme << "://" << GetParam().host << ":" << GetParam().port;
}

// The two URLs differ so that the result shows which variable was taken.
const std::map<std::string, std::string, std::less<>> kBoth{{"HTTPS_PROXY", "http://ps:1"},
                                                            {"HTTP_PROXY", "http://p:2"}};

INSTANTIATE_TEST_SUITE_P(
    Environment, ProxyRules,
    ::testing::Values(
        ProxyCase{{}, "https", "orion.example", 443, ""},
        ProxyCase{kBoth, "https", "orion.example", 443, "http://ps:1"},
        ProxyCase{kBoth, "http", "orion.example", 80, "http://p:2"},
        ProxyCase{kBoth, "HTTPS", "orion.example", 443, "http://ps:1"},
        // https never falls back to HTTP_PROXY; the upper-case name wins over the lower-case one
        ProxyCase{{{"HTTP_PROXY", "http://p:2"}}, "https", "orion.example", 443, ""},
        ProxyCase{{{"https_proxy", "http://low:1"}}, "https", "orion.example", 443, "http://low:1"},
        ProxyCase{{{"HTTPS_PROXY", "http://up:1"}, {"https_proxy", "http://low:1"}},
                  "https",
                  "orion.example",
                  443,
                  "http://up:1"},
        ProxyCase{{{"http_proxy", "http://low:2"}}, "http", "orion.example", 80, "http://low:2"},
        ProxyCase{{{"HTTPS_PROXY", ""}}, "https", "orion.example", 443, ""},
        // loopback is always direct
        ProxyCase{kBoth, "https", "localhost", 443, ""},
        ProxyCase{kBoth, "https", "LOCALHOST", 443, ""},
        ProxyCase{kBoth, "https", "a.localhost", 443, ""},
        ProxyCase{kBoth, "https", "127.0.0.1", 443, ""},
        ProxyCase{kBoth, "https", "127.8.9.10", 443, ""},
        ProxyCase{kBoth, "https", "[::1]", 443, ""},
        ProxyCase{kBoth, "https", "[::ffff:127.0.0.1]", 443, ""},
        ProxyCase{kBoth, "https", "128.0.0.1", 443, "http://ps:1"},
        ProxyCase{kBoth, "https", "localhost.example", 443, "http://ps:1"}));

std::map<std::string, std::string, std::less<>> withNoProxy(const char* list,
                                                            const char* name = "NO_PROXY") {
    auto env = kBoth;
    env[name] = list;
    return env;
}

INSTANTIATE_TEST_SUITE_P(
    NoProxy, ProxyRules,
    ::testing::Values(
        ProxyCase{withNoProxy("*"), "https", "orion.example", 443, ""},
        ProxyCase{withNoProxy("orion.example"), "https", "orion.example", 443, ""},
        ProxyCase{withNoProxy("orion.example", "no_proxy"), "https", "orion.example", 443, ""},
        ProxyCase{withNoProxy("example"), "https", "orion.example", 443, ""},
        ProxyCase{withNoProxy(".example"), "https", "orion.example", 443, ""},
        ProxyCase{withNoProxy("*.example"), "https", "orion.example", 443, ""},
        ProxyCase{withNoProxy("Orion.Example."), "https", "orion.example", 443, ""},
        ProxyCase{withNoProxy("rion.example"), "https", "orion.example", 443, "http://ps:1"},
        ProxyCase{withNoProxy(" a.test , orion.example "), "https", "orion.example", 443, ""},
        ProxyCase{withNoProxy("ORION.example"), "https", "orion.EXAMPLE", 443, ""},
        ProxyCase{withNoProxy("orion.example:17778"), "https", "orion.example", 17778, ""},
        ProxyCase{withNoProxy("orion.example:17778"), "https", "orion.example", 443, "http://ps:1"},
        ProxyCase{withNoProxy("10.1.2.3"), "https", "10.1.2.3", 443, ""},
        ProxyCase{withNoProxy("10.0.0.0/8"), "https", "10.200.0.1", 443, ""},
        ProxyCase{withNoProxy("10.0.0.0/8"), "https", "11.0.0.1", 443, "http://ps:1"},
        ProxyCase{withNoProxy("fd00::/8"), "https", "[fd12::1]", 443, ""},
        ProxyCase{withNoProxy("[fd12::1]:443"), "https", "[fd12::1]", 443, ""},
        ProxyCase{withNoProxy("fd12::1"), "https", "[fd12::1]", 443, ""},
        ProxyCase{withNoProxy("10.0.0.0/40"), "https", "10.0.0.1", 443, "http://ps:1"},
        ProxyCase{withNoProxy(",,"), "https", "orion.example", 443, "http://ps:1"}));

}  // namespace
}  // namespace orvella::solarwinds::transport
