// The texts a request is made of, and reading an action's ID, without a server.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "solarwinds/client.h"
#include "solarwinds/request.h"

namespace orvella::solarwinds {
namespace {

// Pins down the exact texts built for a request, namely the query URL, the Basic authorization
// value and escaped JSON content, and the reading of an action's ID from a URI. The functions are
// called directly with fixed inputs, so the expected strings are the contract. The ID cases run
// from a table in which nullopt stands for a text that has to be refused.
TEST(QueryUrl, EncodesSpacesOnlyAndKeepsTheBaseVerbatim) {
    // The base ends in a slash and the path begins with one, and both stay; the equals sign and
    // the quotes are not encoded either.
    EXPECT_EQ(detail::QueryUrl("https://h:17778/",
                               "SELECT Uri FROM Orion.Actions WHERE Title = "
                               "'Send to Orvella - Trigger'"),
              "https://h:17778//SolarWinds/InformationService/v3/Json/Query?query=SELECT%20Uri%20"
              "FROM%20Orion.Actions%20WHERE%20Title%20=%20'Send%20to%20Orvella%20-%20Trigger'");
    EXPECT_EQ(detail::QueryUrl("", "a+b%c&d"),
              "/SolarWinds/InformationService/v3/Json/Query?query=a+b%c&d");
}

TEST(BasicAuthorization, EncodesUserColonPasswordAlsoWhenEmpty) {
    // A colon alone is the single byte 0x3A, which Base64 turns into Og plus two padding signs.
    EXPECT_EQ(detail::BasicAuthorization("", ""), "Basic Og==");
    EXPECT_EQ(detail::BasicAuthorization("Aladdin", "open sesame"),
              "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    // The umlaut is encoded as its two UTF-8 bytes, and the colon inside the password is kept as
    // it is.
    EXPECT_EQ(detail::BasicAuthorization("admin", "pässword:1"), "Basic YWRtaW46cMOkc3N3b3JkOjE=");
}

TEST(JsonStringContent, EscapesQuoteBackslashAndControlCharactersOnly) {
    EXPECT_EQ(JsonStringContent("plain ${N=Alerting;M=Severity} é/"),
              "plain ${N=Alerting;M=Severity} é/");
    // Newline, return and tab have short escapes; 0x01 and 0x1f take the four-digit form. The g
    // after \x01 is no hex digit, so it ends the C++ escape there.
    EXPECT_EQ(JsonStringContent("a\"b\\c\nd\re\tf\x01g\x1f"),
              "a\\\"b\\\\c\\nd\\re\\tf\\u0001g\\u001f");
}

struct IdCase {
    const char* text;
    std::optional<std::int64_t> id;
};

void PrintTo(const IdCase& c, std::ostream* out) {
    *out << '"' << c.text << '"';
}

class ParseActionIDCases : public ::testing::TestWithParam<IdCase> {};

TEST_P(ParseActionIDCases, ReadsTheWholeIntegerAfterTheFirstMarker) {
    EXPECT_EQ(ParseActionID(GetParam().text), GetParam().id) << GetParam().text;
}

// A second marker ends the number, so 12ActionID=99 gives 12, but other trailing text, as in 57x,
// voids it. The limits of int64 are read exactly, and one above the maximum gives nullopt instead
// of wrapping.
INSTANTIATE_TEST_SUITE_P(
    Uris, ParseActionIDCases,
    ::testing::Values(
        IdCase{"swis://SW/Orion/Orion.Actions/ActionID=57", 57}, IdCase{"ActionID=+57", 57},
        IdCase{"ActionID=-3", -3}, IdCase{"ActionID=0057", 57},
        IdCase{"ActionID=9223372036854775807", INT64_MAX},
        IdCase{"ActionID=-9223372036854775808", INT64_MIN}, IdCase{"x/ActionID=12ActionID=99", 12},
        IdCase{"swis://SW/Orion/Orion.Actions/ActionID=57x", std::nullopt},
        IdCase{"swis://SW/Orion/Orion.Actions/ActionID=57/Properties", std::nullopt},
        IdCase{"ActionID=9223372036854775808", std::nullopt}, IdCase{"ActionID= 5", std::nullopt},
        IdCase{"ActionID=", std::nullopt}, IdCase{"ActionID=+", std::nullopt},
        IdCase{"ActionID=-", std::nullopt}, IdCase{"ActionID=+-5", std::nullopt},
        IdCase{"ActionID=1e3", std::nullopt}, IdCase{"ActionID=ActionID=5", std::nullopt},
        IdCase{"actionid=5", std::nullopt}, IdCase{"", std::nullopt}));

}  // namespace
}  // namespace orvella::solarwinds
