/*
 * Checks how a raw log line becomes the line that is written. ParseEntry splits it into level,
 * text and fields, RenderEntry lays these out with a label and a time, and LeveledWriter does the
 * whole job and hands the result to a callback. The tables call the two functions directly with a
 * fixed time and width, so the output can be compared byte for byte; the last tests go through the
 * writer for its level filter and its clock.
 */
#include "logging/leveled_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace orvella::logging {
namespace {

// Listed with the version first, while the expected lines have the name first: fields are written
// in key order, not in the order given.
const LogFields appFields{{"orvella_app_version", "1.2.3"}, {"orvella_app_name", "tool"}};

// tm_year counts from 1900 and tm_mon from 0, so month 4 is May. The single-digit values show the
// zero padding: 2024/05/06 07:03:09.
std::tm sampleTime() {
    std::tm time{};
    time.tm_year = 2024 - 1900;
    time.tm_mon = 4;
    time.tm_mday = 6;
    time.tm_hour = 7;
    time.tm_min = 3;
    time.tm_sec = 9;
    return time;
}

// Parses with field extraction on and the fixed fields attached. A half width of 0 stands for an
// unknown width, which turns padding off.
std::string render(std::string_view line, bool colored = false, int halfWidth = 0) {
    return RenderEntry(ParseEntry(line, appFields, true), sampleTime(), colored, halfWidth);
}

struct PlainCase {
    // Becomes the end of the test's name, so it must be unique within the table and hold only
    // letters, digits and underscores.
    const char* name;
    const char* line;
    const char* written;
};

class PlainLines : public ::testing::TestWithParam<PlainCase> {};

// Taking the fields out of the line also drops the blank left at its end. Each field then follows
// two blanks, whether it came from the line or from the fixed fields.
TEST_P(PlainLines, AreWrittenWithLabelTimeTextAndSortedFields) {
    EXPECT_EQ(render(GetParam().line), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, PlainLines,
    ::testing::Values(
        PlainCase{
            "DebugComposedLine",
            "debug: Installing solarwinds integration... filename='install.cpp' line='25'\n",
            "[ debug ] 2024/05/06 07:03:09 Installing solarwinds integration...  "
            "filename=install.cpp  line=25  orvella_app_name=tool  orvella_app_version=1.2.3\n"},
        PlainCase{"InfoComposedLine",
                  "info: Orvella SolarWinds integration installed filename='root.cpp' line='7'\n",
                  "[  info ] 2024/05/06 07:03:09 Orvella SolarWinds integration installed  "
                  "filename=root.cpp  line=7  orvella_app_name=tool  orvella_app_version=1.2.3\n"},
        PlainCase{
            "ErrorComposedLine",
            "error: Cannot reach SolarWinds server (during alert fetch) filename='a.cpp' "
            "line='3'\n",
            "[ error ] 2024/05/06 07:03:09 Cannot reach SolarWinds server (during alert "
            "fetch)  filename=a.cpp  line=3  orvella_app_name=tool  orvella_app_version=1.2.3\n"},
        // Upper-case keys sort before lower-case ones; the address loses its key=value part.
        PlainCase{"KeyValueTextBecomesField",
                  "info: Created action swis://h/Orion/Orion.Actions/ActionID=42 filename='i.cpp' "
                  "line='9'",
                  "[  info ] 2024/05/06 07:03:09 Created action swis://h/Orion/Orion.Actions/  "
                  "ActionID=42  filename=i.cpp  line=9  orvella_app_name=tool  "
                  "orvella_app_version=1.2.3\n"},
        // Only the first line of a multi-line entry has the label; fields follow the last line.
        PlainCase{"MultiLineFailureMessage",
                  "error: Error Installing Orvella Integration:\r\nInvalid credentials "
                  "filename='root.cpp' line='40'\n",
                  "[ error ] 2024/05/06 07:03:09 Error Installing Orvella Integration:\r\n"
                  "Invalid credentials  filename=root.cpp  line=40  orvella_app_name=tool  "
                  "orvella_app_version=1.2.3\n"},
        PlainCase{"UnknownLevelNameIsInfoAndStays", "notice: hello filename='x.cpp' line='1'",
                  "[  info ] 2024/05/06 07:03:09 notice: hello  filename=x.cpp  line=1  "
                  "orvella_app_name=tool  orvella_app_version=1.2.3\n"},
        PlainCase{"AllTrailingLineFeedsGo", "e: a\n\n\n",
                  "[ error ] 2024/05/06 07:03:09 a  orvella_app_name=tool  "
                  "orvella_app_version=1.2.3\n"}),
    [](const auto& test) { return std::string(test.param.name); });

struct HeaderCase {
    const char* line;
    Level level;
    const char* text;
};

class LevelHeaders : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(LevelHeaders, SetTheLevelAndLeaveTheText) {
    // No fixed fields and no field extraction, so the table tests the level header alone.
    LogEntry entry = ParseEntry(GetParam().line, {}, false);
    EXPECT_EQ(entry.level, GetParam().level);
    EXPECT_EQ(entry.text, GetParam().text);
}

// A header counts only as a known lower-case name followed by a colon and a blank. "error:a" lacks
// the blank, "ERROR: a" has the wrong case and "fatal" is not a known name, so all three stay
// whole in the text and get the level Info.
INSTANTIATE_TEST_SUITE_P(
    Table, LevelHeaders,
    ::testing::Values(
        HeaderCase{"t: a", Level::Trace, "a"}, HeaderCase{"trc: a", Level::Trace, "a"},
        HeaderCase{"trace: a", Level::Trace, "a"}, HeaderCase{"d: a", Level::Debug, "a"},
        HeaderCase{"dbg: a", Level::Debug, "a"}, HeaderCase{"debug: a", Level::Debug, "a"},
        HeaderCase{"i: a", Level::Info, "a"}, HeaderCase{"inf: a", Level::Info, "a"},
        HeaderCase{"info: a", Level::Info, "a"}, HeaderCase{"w: a", Level::Warning, "a"},
        HeaderCase{"wrn: a", Level::Warning, "a"}, HeaderCase{"warn: a", Level::Warning, "a"},
        HeaderCase{"warning: a", Level::Warning, "a"}, HeaderCase{"e: a", Level::Error, "a"},
        HeaderCase{"err: a", Level::Error, "a"}, HeaderCase{"error: a", Level::Error, "a"},
        HeaderCase{"a: a", Level::Alert, "a"}, HeaderCase{"alr: a", Level::Alert, "a"},
        HeaderCase{"alert: a", Level::Alert, "a"}, HeaderCase{"panic: a", Level::Alert, "a"},
        HeaderCase{"error:a", Level::Info, "error:a"},
        HeaderCase{"ERROR: a", Level::Info, "ERROR: a"},
        HeaderCase{"fatal: a", Level::Info, "fatal: a"}));

struct FieldCase {
    const char* text;
    const char* remaining;
    // Keyed by name, so a key given twice is held once.
    LogFields fields;
};

class FieldParsing : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldParsing, TakesKeyValueTextOutOfTheLine) {
    // Fixed fields are left empty, so the fields compared are just those taken from the text.
    LogEntry entry = ParseEntry(GetParam().text, {}, true);
    EXPECT_EQ(entry.text, GetParam().remaining);
    EXPECT_EQ(entry.fields, GetParam().fields);
}

INSTANTIATE_TEST_SUITE_P(
    Values, FieldParsing,
    ::testing::Values(
        FieldCase{"a=1 b = two", "", {{"a", "1"}, {"b", "two"}}},
        FieldCase{"x key=\"two words\" y", "x  y", {{"key", "two words"}}},
        FieldCase{"x key='it \"is\"' y", "x  y", {{"key", "it \"is\""}}},
        FieldCase{"empty='' end", " end", {{"empty", ""}}},
        FieldCase{"ключ=значение 名前=値", "", {{"ключ", "значение"}, {"名前", "値"}}},
        FieldCase{"a=1 a=2", "", {{"a", "2"}}},
        FieldCase{"url=http://h/p", "://h/p", {{"url", "http"}}},
        FieldCase{"a=b=c", "=c", {{"a", "b"}}},
        FieldCase{"unterminated=\"quote here", "unterminated=\"quote here", {}},
        FieldCase{"no value= ", "no value=", {}},
        FieldCase{"dots.in.key=1", "dots.in.", {{"key", "1"}}},
        FieldCase{"100% done", "100% done", {}},
        FieldCase{"  inner  blanks  stay  k=v  \n", "  inner  blanks  stay", {{"k", "v"}}}));

TEST(FieldParsing, ParsedFieldReplacesFixedField) {
    // A key in the line replaces the fixed field of the same name only; the version stays as it
    // was.
    LogEntry entry = ParseEntry("orvella_app_name=other", appFields, true);
    EXPECT_EQ(entry.fields.at("orvella_app_name"), "other");
    EXPECT_EQ(entry.fields.at("orvella_app_version"), "1.2.3");
}

TEST(FieldParsing, OffLeavesTextWhole) {
    // The header is still cut off and the fixed fields are still attached, but the trailing blank
    // stays, unlike with extraction on.
    LogEntry entry = ParseEntry("info: a=1 ", appFields, false);
    EXPECT_EQ(entry.text, "a=1 ");
    EXPECT_EQ(entry.fields, appFields);
}

// Digits come before upper case, then the underscore, then lower case; é is last because its UTF-8
// bytes lie above ASCII. No text remains, so the blank after the time meets the two before the
// first field, which makes three.
TEST(FieldParsing, KeysSortInByteOrder) {
    EXPECT_EQ(render("i: é=1 z=2 Z=3 _=4 0=5"),
              std::string("[  info ] 2024/05/06 07:03:09   0=5  Z=3  _=4  orvella_app_name=tool  "
                          "orvella_app_version=1.2.3  z=2  é=1\n"));
}

struct ColoredCase {
    const char* line;
    const char* label;
};

class ColoredLabels : public ::testing::TestWithParam<ColoredCase> {};

// Colours the label by level and makes the keys bold, not the values. Trace has no colour, so its
// label is the plain one, yet its key is still bold.
TEST_P(ColoredLabels, AreEscapedAndKeysBold) {
    std::string written = RenderEntry(ParseEntry(GetParam().line, {}, true), sampleTime(), true, 0);
    EXPECT_EQ(written,
              std::string(GetParam().label) + "2024/05/06 07:03:09 m  \x1b[1mk\x1b[0m=v\n");
}

INSTANTIATE_TEST_SUITE_P(Levels, ColoredLabels,
                         ::testing::Values(ColoredCase{"t: m k=v", "[ trace ] "},
                                           ColoredCase{"d: m k=v", "[ \x1b[0;36mdebug\x1b[0m ] "},
                                           ColoredCase{"i: m k=v", "[  \x1b[0;32minfo\x1b[0m ] "},
                                           ColoredCase{"w: m k=v", "[  \x1b[0;33mwarn\x1b[0m ] "},
                                           ColoredCase{"e: m k=v", "\x1b[0;31m[ error ]\x1b[0m "},
                                           ColoredCase{"a: m k=v",
                                                       "\x1b[0;37;41m[ alert ]\x1b[0m "}));

TEST(ColoredAlignment, PadsFieldsOfShortLinesToTheHalfWidth) {
    // The debug label with its escapes is 21 bytes, the time 19, " m" 2: 42 bytes so far.
    std::string head = "[ \x1b[0;36mdebug\x1b[0m ] 2024/05/06 07:03:09 m";
    // Starts with the two blanks that separate fields in any case; the padding expected below is
    // added in front of them.
    std::string fields = "  \x1b[1mk\x1b[0m=v\n";
    auto entry = [](const char* line) { return ParseEntry(line, {}, true); };
    // Both padded cases come to 35 spaces: 60 - 42 + 17 for debug and 60 - 45 + 17 + 3 for alert.
    // The extra 3 makes up for the longer escapes, which take no room on the screen, so the fields
    // start in the same column under either label.
    EXPECT_EQ(RenderEntry(entry("d: m k=v"), sampleTime(), true, 60),
              head + std::string(60 - 42 + 17, ' ') + fields);
    // Alert labels carry three more bytes of escapes, and get three more spaces.
    EXPECT_EQ(RenderEntry(entry("a: m k=v"), sampleTime(), true, 60),
              "\x1b[0;37;41m[ alert ]\x1b[0m 2024/05/06 07:03:09 m" +
                  std::string(60 - 45 + 17 + 3, ' ') + fields);
    // A line as long as the half width is not padded, nor is any line of an unknown width.
    EXPECT_EQ(RenderEntry(entry("d: m k=v"), sampleTime(), true, 42), head + fields);
    EXPECT_EQ(RenderEntry(entry("d: m k=v"), sampleTime(), true, 0), head + fields);
}

TEST(ColoredAlignment, LongFieldsAreNotPadded) {
    // The text is as short as in the padded cases above, but the field's value has 60 characters.
    // The key must then follow after the usual two blanks.
    std::string written =
        RenderEntry(ParseEntry("d: m k=" + std::string(60, 'v'), {}, true), sampleTime(), true, 60);
    EXPECT_NE(written.find("m  \x1b[1mk"), std::string::npos);
}

TEST(LeveledWriter, DropsLinesBelowTheMinimumLevel) {
    std::vector<std::string> written;
    LeveledWriterSettings settings;
    // Trace and debug lie below this level, so those lines must not reach the callback at all.
    settings.minimumLevel = Level::Info;
    LeveledWriter writer(settings, [&](std::string_view line) { written.emplace_back(line); });
    writer.Write("debug: hidden\n");
    writer.Write("trace: hidden\n");
    writer.Write("info: shown\n");
    // A line without a header counts as Info and therefore passes the filter; it is the second of
    // the three lines written.
    writer.Write("unlabelled\n");
    writer.Write("error: shown\n");
    // Stops the test on a wrong count, since the checks below index into the vector.
    ASSERT_EQ(written.size(), 3u);
    EXPECT_TRUE(written[1].starts_with("[  info ] "));
    EXPECT_TRUE(written[2].starts_with("[ error ] "));
}

TEST(LeveledWriter, StampsLinesWithTheLocalTime) {
    const char* savedZone = std::getenv("TZ");
    // Copied into a string because setenv may invalidate the pointer that getenv returned.
    std::string saved = savedZone ? savedZone : "";
    ::setenv("TZ", "UTC-3", 1);  // three hours east of UTC
    ::tzset();
    std::vector<std::string> written;
    // The default settings let an Info line through.
    LeveledWriter writer({}, [&](std::string_view line) { written.emplace_back(line); });
    // 2024-05-06 21:30:15 UTC.
    writer.Write("info: x", std::chrono::system_clock::from_time_t(1715031015));
    // The zone belongs to the whole process, so it is put back before the checks: a failing ASSERT
    // leaves the function at once and would otherwise pass the changed zone on to later tests. A
    // variable that was not set is removed again, not set to an empty text.
    if (savedZone) {
        ::setenv("TZ", saved.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
    ASSERT_EQ(written.size(), 1u);
    // 21:30:15 plus three hours is 00:30:15 on the next day, so the date has to move along with
    // the hour.
    EXPECT_EQ(written[0], "[  info ] 2024/05/07 00:30:15 x\n");
}

}  // namespace
}  // namespace orvella::logging
