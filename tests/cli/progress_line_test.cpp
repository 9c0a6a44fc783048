// The progress line as a person at a terminal sees it, driven by a small program on a
// pseudo-terminal, directly or through the pacing the commands put in front of it, on a clock that
// moves only when the script says so.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/pty_process.h"

namespace orvella::cli {
namespace {

using orvella::testing::PtyProcess;

// A redraw of the line showing `text`, and the erasure that Clear writes.
std::string drawn(const std::string& text) {
    return "\r" + text + "\x1b[K";
}
const std::string erased = "\r\x1b[K";

struct ScriptCase {
    const char* name;
    std::vector<std::string> script;
    std::string shown;
};

class ProgressOnTerminal : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ProgressOnTerminal, ShowsExactlyTheDueRedraws) {
    PtyProcess process(PROGRESS_LINE_DRIVER, GetParam().script);
    ASSERT_TRUE(process.Wait().Exited(0));
    EXPECT_EQ(process.Output(), GetParam().shown);
}

// Every script ends with the driver's line going out of scope, which erases a line still shown.
// The pacing itself (which reports are due) is the pacer's, tested in installer/.
const ScriptCase scriptCases[] = {
    {"FirstReportIsDrawnAtOnce", {"n=Creating actions/0/0"}, drawn("Creating actions") + erased},
    {"FinishDrawsTheLastStateOnceAndClearPrecedesTheFinalLine",
     {"n=Assigning actions/1/2", "+10", "n=Assigning actions/2/2", "finish", "finish", "clear",
      "say=Orvella SolarWinds integration installed"},
     drawn("Assigning actions: 1/2") + drawn("Assigning actions: 2/2") + erased +
         "Orvella SolarWinds integration installed\n"},
    {"ClearDrawsNoStateNotYetDrawn",
     {"n=Assigning actions/1/2", "+10", "n=Assigning actions/2/2", "clear"},
     drawn("Assigning actions: 1/2") + erased},
    {"ClearWithNothingShownWritesNothing", {"clear", "say=done"}, "done\n"},
    {"AClearedLineIsDrawnAgainByTheNextText",
     {"u=phase one", "clear", "u=phase two: 1/9"},
     drawn("phase one") + erased + drawn("phase two: 1/9") + erased},
    {"CountsAreShownAsDoneOutOfTotal",
     {"n=Assigning actions/1234/20000"},
     drawn("Assigning actions: 1234/20000") + erased},
    // Tasks finishing side by side report 5 after 6: the line stays at 6 until 7 comes.
    {"ACountNeverStepsBack",
     {"n=Assigning actions/6/10", "+100", "n=Assigning actions/5/10", "finish", "+100",
      "n=Assigning actions/7/10"},
     drawn("Assigning actions: 6/10") + drawn("Assigning actions: 7/10") + erased},
    {"TextIsCutOneColumnShortOfTheWidth",
     {"columns=10", "u=Assigning actions: 5/9"},
     drawn("Assigning") + erased},
    {"CutFallsBetweenCharacters",
     {"columns=4", "u=\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f"},
     drawn("\xc3\xa4\xc3\xb6\xc3\xbc") + erased},
};

INSTANTIATE_TEST_SUITE_P(Scripts, ProgressOnTerminal, ::testing::ValuesIn(scriptCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(ProgressOnPipe, NothingIsWrittenWhenStandardErrorIsNoTerminal) {
    orvella::testing::PtyOptions stderrToPipe;
    stderrToPipe.separateStderr = true;
    PtyProcess process(PROGRESS_LINE_DRIVER,
                       {"n=Assigning actions/1/2", "+200", "n=Assigning actions/2/2", "finish",
                        "clear", "u=left shown", "say=Orvella SolarWinds integration installed"},
                       stderrToPipe);
    ASSERT_TRUE(process.Wait().Exited(0));
    EXPECT_EQ(process.Stderr(), "Orvella SolarWinds integration installed\n");
    EXPECT_EQ(process.Output(), "");
}

TEST(ProgressFromThreads, RedrawsNeverInterleave) {
    constexpr int threads = 8;
    constexpr int updates = 300;
    PtyProcess process(PROGRESS_LINE_DRIVER,
                       {"threads=" + std::to_string(threads) + "x" + std::to_string(updates)});
    ASSERT_TRUE(process.Wait().Exited(0));
    std::string output = process.Output();
    ASSERT_TRUE(output.ends_with(erased));
    output.resize(output.size() - erased.size());

    static const std::regex redraw("\rt(\\d+) (\\d+)\x1b\\[K");
    std::set<std::pair<int, int>> seen;
    std::size_t redraws = 0;
    std::size_t covered = 0;
    for (std::sregex_iterator it(output.begin(), output.end(), redraw), end; it != end; ++it) {
        ASSERT_EQ(static_cast<std::size_t>(it->position()), covered) << "torn redraw";
        covered += static_cast<std::size_t>(it->length());
        seen.emplace(std::stoi((*it)[1]), std::stoi((*it)[2]));
        ++redraws;
    }
    EXPECT_EQ(covered, output.size()) << "torn redraw at the end";
    // The clock moved a whole interval at every reading: each report was due, and drawn once.
    EXPECT_EQ(redraws, static_cast<std::size_t>(threads * updates));
    EXPECT_EQ(seen.size(), redraws);
}

}  // namespace
}  // namespace orvella::cli
