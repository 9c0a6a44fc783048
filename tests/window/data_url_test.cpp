// The data URLs of the page and its pictures, and the script literals of texts sent to the page.
#include <gtest/gtest.h>

#include <string>

#include "window/data_url.h"
#include "window/script_literal.h"

namespace orvella::window {
namespace {

struct Encoded {
    // A std::string and not a C string, so that a case can contain zero bytes by giving its
    // length.
    std::string input;
    std::string expected;
};

TEST(PageDataUrl, EncodesEverythingButTheKeptCharacters) {
    // A space becomes %20 because + is kept as itself. A slash is encoded although a colon is not,
    // and text outside ASCII is encoded byte by byte in upper-case hex.
    const Encoded cases[] = {
        {"", "data:text/html,"},
        {"<p>a b</p>", "data:text/html,%3Cp%3Ea%20b%3C%2Fp%3E"},
        {"#top", "data:text/html,%23top"},
        {"100%", "data:text/html,100%25"},
        {"?q;r,s/", "data:text/html,%3Fq%3Br%2Cs%2F"},
        {"id=\"x\" href='y'", "data:text/html,id=%22x%22%20href=%27y%27"},
        {"https://h:1/oim", "data:text/html,https:%2F%2Fh:1%2Foim"},
        {"-_.~$&+:=@", "data:text/html,-_.~$&+:=@"},
        {"AZaz09", "data:text/html,AZaz09"},
        {"\xC3\xA9\xE2\x9C\x93", "data:text/html,%C3%A9%E2%9C%93"},
        {std::string("\0\t\n\r\x7F", 5), "data:text/html,%00%09%0A%0D%7F"},
        {"!*()[]{}|\\^`", "data:text/html,%21%2A%28%29%5B%5D%7B%7D%7C%5C%5E%60"},
    };
    for (const auto& c : cases) EXPECT_EQ(PageDataUrl(c.input), c.expected) << c.input;
}

TEST(Base64, EncodesWithStandardAlphabetAndPadding) {
    // One leftover byte gives two padding signs and two give one. The bytes FB FF BF split into
    // the six-bit values 62, 63, 62, 63, which reach the last two characters of the alphabet.
    const Encoded cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xFB\xFF\xBF", "+/+/"},
        {std::string("\0\0", 2), "AAA="},
    };
    for (const auto& c : cases) EXPECT_EQ(Base64(c.input), c.expected) << c.input;
    // The 136 characters this gives must stay on one line, without the breaks that MIME encoders
    // insert.
    EXPECT_EQ(Base64(std::string(100, 'x')).find('\n'), std::string::npos);
}

TEST(PngDataUrl, HasOneSpaceAfterTheComma) {
    EXPECT_EQ(PngDataUrl("\x89PNG"), "data:image/png;base64, iVBORw==");
}

TEST(ScriptStringLiteral, KeepsPlainSentencesAndEscapesWhatCouldBreakOut) {
    // The expected texts include the enclosing single quotes. U+2028 and U+2029 are escaped
    // because older JavaScript treats them as line ends inside a literal; U+2026 shares their
    // first two bytes and must stay as it is.
    const Encoded cases[] = {
        {"Cannot reach SolarWinds server (during alert fetch)",
         "'Cannot reach SolarWinds server (during alert fetch)'"},
        {"Fehler: \xC3\xBC \"quoted\" 100%", "'Fehler: \xC3\xBC \"quoted\" 100%'"},
        {"it's", R"('it\'s')"},
        {R"(a\b)", R"('a\\b')"},
        {"');alert(1);('", R"('\');alert(1);(\'')"},
        {"two\r\nlines", R"('two\r\nlines')"},
        {std::string("\0\x1B\x7F", 3), R"('\x00\x1B\x7F')"},
        {"a\xE2\x80\xA8"
         "b\xE2\x80\xA9",
         R"('a\u2028b\u2029')"},
        {"\xE2\x80\xA6", "'\xE2\x80\xA6'"},
    };
    for (const auto& c : cases) EXPECT_EQ(ScriptStringLiteral(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace orvella::window
