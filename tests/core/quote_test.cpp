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

TEST(GoQuoteList, BackquotesItemsWhenItCan) {
    EXPECT_EQ(GoQuoteList({}), "[]");
    EXPECT_EQ(GoQuoteList({"foo"}), "[`foo`]");
    EXPECT_EQ(GoQuoteList({"foo", "bar"}), "[`foo` `bar`]");
    EXPECT_EQ(GoQuoteList({"a`b", "tab\there", "a\nb", ""}), "[\"a`b\" `tab\there` \"a\\nb\" ``]");
}

}  // namespace
}  // namespace orvella
