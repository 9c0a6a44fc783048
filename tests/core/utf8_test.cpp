// UTF-8 checking: what a person may type (any language, emoji) passes; byte sequences that no
// encoder produces do not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/utf8.h"

namespace orvella {
namespace {

TEST(Utf8, AcceptsWellFormedTextOfEveryLength) {
    for (const std::string& text :
         std::vector<std::string>{"", "plain ascii",
                                  "Gr\xc3\xbc\xc3\x9f"
                                  "e",
                                  "\xe2\x80\x93", "\xe6\x97\xa5\xe6\x9c\xac", "\xf0\x9f\x99\x82",
                                  "\xef\xbf\xbf", "\xf4\x8f\xbf\xbf", std::string("a\0b", 3)}) {
        EXPECT_TRUE(IsValidUtf8(text)) << testing::PrintToString(text);
    }
}

TEST(Utf8, RefusesSequencesNoEncoderProduces) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"Latin-1 byte", "caf\xe9"},
        {"stray continuation byte", "a\x80"},
        {"sequence cut short at the end", "ok\xe6\x97"},
        {"sequence interrupted by ASCII", "\xe6x\x97"},
        {"overlong two-byte form of '/'", "\xc0\xaf"},
        {"overlong three-byte form", "\xe0\x80\xaf"},
        {"overlong four-byte form", "\xf0\x80\x80\xaf"},
        {"surrogate half", "\xed\xa0\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80"},
        {"lead byte that starts nothing", "\xff"},
    };
    for (const auto& c : cases) EXPECT_FALSE(IsValidUtf8(c.bytes)) << c.what;
}

TEST(Utf8, DecodesOneSequenceAndItsWidth) {
    Utf8Sequence dash = DecodeUtf8("\xe2\x80\x93 rest");
    EXPECT_EQ(dash.rune, U'\u2013');
    EXPECT_EQ(dash.width, 3u);
    EXPECT_TRUE(dash.valid);
    Utf8Sequence bad = DecodeUtf8("\xe2\x80");
    EXPECT_EQ(bad.rune, U'\uFFFD');
    EXPECT_EQ(bad.width, 1u);
    EXPECT_FALSE(bad.valid);
}

}  // namespace
}  // namespace orvella
