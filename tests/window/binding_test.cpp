// Decoding of the calls the page posts: which are taken, with which texts, and which are dropped.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "window/binding.h"

namespace orvella::window {
namespace {

// The number beside each name is how many texts a call of that method delivers. The order matters
// as well, because a decoded call refers to its method by position in this list.
HostObject bridgeShape() {
    return {
        {{"ready", 0, {}}, {"log", 1, {}}, {"saveConnectionDetails", 6, {}}, {"install", 0, {}}}};
}

struct DecodeCase {
    const char* message;
    std::optional<std::vector<std::string>> expected;  // nothing: the call is dropped
};

class DecodePostedCallTest : public ::testing::TestWithParam<DecodeCase> {};

// Only the arguments a method declares are looked at. Among those, text is taken as it is, null or
// a missing one becomes an empty text, and any other type drops the whole call. So
// saveConnectionDetails with "u" and "n" yields six texts, the last four empty, while a number in
// sixth place drops the call and one in seventh place is ignored.
TEST_P(DecodePostedCallTest, TakesTextAndNullOnlyAndIgnoresExtras) {
    const auto& c = GetParam();
    auto call = DecodePostedCall(c.message, bridgeShape());
    // Once both sides agree on having a value, a decoded call guarantees that the expected texts
    // below exist too.
    ASSERT_EQ(call.has_value(), c.expected.has_value()) << c.message;
    if (call) {
        EXPECT_EQ(call->args, *c.expected) << c.message;
    }
}

using V = std::vector<std::string>;
const auto kDropped = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    ArgumentShapes, DecodePostedCallTest,
    ::testing::Values(
        DecodeCase{R"({"method":"ready","args":[]})", V{}},
        DecodeCase{R"({"method":"ready","args":[1, {"unconvertible":"function"}]})", V{}},
        DecodeCase{R"({"method":"install","args":[true]})", V{}},
        DecodeCase{R"({"method":"log","args":["a % b\n"]})", V{"a % b\n"}},
        DecodeCase{R"({"method":"log","args":["\u00e9\u2713"]})", V{"\xC3\xA9\xE2\x9C\x93"}},
        DecodeCase{R"({"method":"log","args":[]})", V{""}},
        DecodeCase{R"({"method":"log","args":[null]})", V{""}},
        DecodeCase{R"({"method":"log","args":["kept", 5, {}]})", V{"kept"}},
        DecodeCase{R"({"method":"log","args":[5]})", kDropped},
        DecodeCase{R"({"method":"log","args":[0.5]})", kDropped},
        DecodeCase{R"({"method":"log","args":[false]})", kDropped},
        DecodeCase{R"({"method":"log","args":[{}]})", kDropped},
        DecodeCase{R"({"method":"log","args":[["a"]]})", kDropped},
        DecodeCase{R"({"method":"log","args":[{"unconvertible":"bigint"}]})", kDropped},
        DecodeCase{R"({"method":"saveConnectionDetails","args":["u","n","p","k","t","o"]})",
                   V{"u", "n", "p", "k", "t", "o"}},
        DecodeCase{R"({"method":"saveConnectionDetails","args":["u","n"]})",
                   V{"u", "n", "", "", "", ""}},
        DecodeCase{R"({"method":"saveConnectionDetails","args":["u",null,"p","k","t","o",7]})",
                   V{"u", "", "p", "k", "t", "o"}},
        DecodeCase{R"({"method":"saveConnectionDetails","args":["u","n","p","k","t",17778]})",
                   kDropped},
        DecodeCase{R"({"method":"saveConnectionDetails","args":[17778]})", kDropped},
        // Messages that are not calls of this object.
        DecodeCase{R"({"method":"Install","args":[]})", kDropped},
        DecodeCase{R"({"method":"toString","args":[]})", kDropped},
        DecodeCase{R"({"method":"log"})", kDropped},
        DecodeCase{R"({"method":"log","args":"a"})", kDropped},
        DecodeCase{R"({"args":[]})", kDropped}, DecodeCase{R"(["log","a"])", kDropped},
        DecodeCase{R"("log")", kDropped}, DecodeCase{R"({"method":"log","args":[)", kDropped},
        DecodeCase{R"({"method":"log","args":["\ud800"]})", kDropped}, DecodeCase{"", kDropped}));

TEST(DecodePostedCall, NamesTheMethodByItsPlace) {
    auto call = DecodePostedCall(R"({"method":"install","args":[]})", bridgeShape());
    ASSERT_TRUE(call);
    // Places count from zero, so install, the fourth entry of the shape, is 3.
    EXPECT_EQ(call->method, 3u);
}

TEST(PageObjectScript, DefinesEveryMethodAndPostsThroughTheGivenFunction) {
    const std::string script = PageObjectScript("ipc", bridgeShape(), "post");
    for (const char* name : {"'ready'", "'log'", "'saveConnectionDetails'", "'install'"})
        EXPECT_NE(script.find(name), std::string::npos) << name;
    // The given expression is wrapped in parentheses before it is called, so one longer than a
    // bare name is still called as a whole. The call is posted as JSON text, the form
    // DecodePostedCall reads.
    EXPECT_NE(script.find("(post)(JSON.stringify("), std::string::npos);
}

}  // namespace
}  // namespace orvella::window
