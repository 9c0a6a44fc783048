#include "core/quote.h"

#include <gtest/gtest.h>

namespace orvella {
namespace {

struct QuoteCase {
    std::string input;
    std::string quoted;
};

TEST(GoQuote, EscapesLikeGo) {
    const QuoteCase cases[] = {
        {"plain", R"("plain")"},
        {R"(C:\t\c.json)", R"("C:\\t\\c.json")"},
        {"a\"b", R"("a\"b")"},
        {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
        {"\x1b\x7f", R"("\x1b\x7f")"},
        {"\xc3\xa9", "\"\xc3\xa9\""},                  // printable non-ASCII stays
        {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},  // outside the basic plane too
        {"\xff", R"("\xff")"},                         // invalid UTF-8
        {"\xe2\x82", R"("\xe2\x82")"},                 // truncated sequence
        {"\xc2\xa0", R"("\u00a0")"},                   // no-break space is not printable
        {"\xef\xbb\xbf", R"("\ufeff")"},
        {"\xe2\x80\x8b", R"("\u200b")"},
        {"", R"("")"},
    };
    for (const auto& c : cases) EXPECT_EQ(GoQuote(c.input), c.quoted) << c.input;
}

TEST(GoQuoteByte, RendersCharacterLiterals) {
    const std::pair<unsigned char, std::string> cases[] = {
        {'x', "'x'"},          {'\'', R"('\'')"},     {'"', "'\"'"},
        {'\\', R"('\\')"},     {1, R"('\x01')"},      {0xe9, "'\xc3\xa9'"},
        {0x80, R"('\u0080')"}, {0xa0, R"('\u00a0')"}, {0xad, R"('\u00ad')"},
    };
    for (const auto& [byte, quoted] : cases) EXPECT_EQ(GoQuoteByte(byte), quoted) << int(byte);
}

// What a terminal would act on is written out; what it only shows stays, so that names in any
// script read as they are.
TEST(EscapeControls, WritesOutWhatWouldDriveTheTerminal) {
    const QuoteCase cases[] = {
        {"plain \"name\" C:\\temp", "plain \"name\" C:\\temp"},
        {"\x1b[31mred\x1b[0m", R"(\x1b[31mred\x1b[0m)"},
        {"a\nb\r\tc\a\x01", R"(a\nb\r\tc\a\x01)"},
        {"\x7f", R"(\x7f)"},
        {"\xc2\x80 \xc2\x9b"
         "2J \xc2\x9f",
         R"(\u0080 \u009b2J \u009f)"},                                     // C1, U+009B is CSI
        {"\xc2\xa0\xc3\xa9\xe6\x97\xa5", "\xc2\xa0\xc3\xa9\xe6\x97\xa5"},  // shown as they are
        {"\xe2\x80\x8e\xe2\x80\x8f", R"(\u200e\u200f)"},
        {"\xe2\x80\xaa\xe2\x80\xae", R"(\u202a\u202e)"},
        {"\xe2\x81\xa6\xe2\x81\xa9", R"(\u2066\u2069)"},
        {"\xe2\x80\xad\xe2\x80\xaf", "\\u202d\xe2\x80\xaf"},  // U+202F is a space
        {"\x9b\xff", R"(\x9b\xff)"},  // bytes that are no UTF-8: a lone 0x9B is CSI to some
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeControls(c.input), c.quoted) << c.input;
        EXPECT_EQ(EscapeControls(c.quoted), c.quoted) << "escaped twice: " << c.input;
    }
}

TEST(GoQuoteList, BackquotesItemsWhenItCan) {
    EXPECT_EQ(GoQuoteList({}), "[]");
    EXPECT_EQ(GoQuoteList({"foo"}), "[`foo`]");
    EXPECT_EQ(GoQuoteList({"foo", "bar"}), "[`foo` `bar`]");
    EXPECT_EQ(GoQuoteList({"a`b", "tab\there", "a\nb", ""}), "[\"a`b\" `tab\there` \"a\\nb\" ``]");
}

}  // namespace
}  // namespace orvella
