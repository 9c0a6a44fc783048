// The installer window's settings and the dressing of its page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/page_bootstrap.h"
#include "window/data_url.h"
#include "window/fake_shell.h"
#include "window/script_literal.h"

namespace orvella::gui {
namespace {

using window::PngDataUrl;
using window::ScriptStringLiteral;

TEST(InstallerWindowSettings, FixedWindowShowingThePageFromItsDataUrl) {
    const auto settings = InstallerWindowSettings("<p>a b</p>");
    EXPECT_EQ(settings.title, "Orvella SolarWinds Installer");
    EXPECT_EQ(settings.url, "data:text/html,%3Cp%3Ea%20b%3C%2Fp%3E");
    EXPECT_EQ(settings.width, 800);
    EXPECT_EQ(settings.height, 600);
    EXPECT_FALSE(settings.resizable);
    EXPECT_TRUE(settings.developerTools);
}

TEST(DressPage, PrintsEachGroupBeforeAddingItsAssetsInTheFixedOrder) {
    testing::FakeShell shell;
    std::vector<std::string> events;
    std::vector<std::string> read;
    auto reader = [&](std::string_view path) {
        read.emplace_back(path);
        return "<" + std::string(path) + ">";
    };
    auto printer = [&](std::string_view line) {
        events.push_back("print " + std::string(line));
        events.push_back(std::to_string(shell.scripts.size()));  // scripts sent so far
    };
    DressPage(shell, reader, printer);

    EXPECT_EQ(read, (std::vector<std::string>{
                        "www/css/reset.css", "www/css/materialize.min.css", "www/css/style.css",
                        "www/js/jquery-3.4.0.min.js", "www/js/materialize.min.js", "www/js/app.js",
                        "www/img/logo.png", "www/img/check.png", "www/img/error.png"}));
    EXPECT_EQ(events, (std::vector<std::string>{
                          "print Loading CSS assets...", "0", "print Loading jQuery...", "3",
                          "print Loading scripts...", "4", "print Loading images...", "6"}));
    ASSERT_EQ(shell.scripts.size(), 9u);
    const char* sheets[] = {"www/css/reset.css", "www/css/materialize.min.css",
                            "www/css/style.css"};
    for (int i = 0; i < 3; ++i) {
        const std::string literal = ScriptStringLiteral("<" + std::string(sheets[i]) + ">");
        EXPECT_NE(shell.scripts[i].find("createElement('style')"), std::string::npos);
        EXPECT_NE(shell.scripts[i].find(literal), std::string::npos) << shell.scripts[i];
    }
    EXPECT_EQ(shell.scripts[3], "<www/js/jquery-3.4.0.min.js>");
    EXPECT_EQ(shell.scripts[4], "<www/js/materialize.min.js>");
    EXPECT_EQ(shell.scripts[5], "<www/js/app.js>");
    EXPECT_EQ(shell.scripts[6],
              "$('#logo').attr('src', '" + PngDataUrl("<www/img/logo.png>") + "')");
    EXPECT_EQ(shell.scripts[7], "$('.checkIcon').each(function() { $(this).attr('src', '" +
                                    PngDataUrl("<www/img/check.png>") + "'); })");
    EXPECT_EQ(shell.scripts[8], "$('.errorIcon').each(function() { $(this).attr('src', '" +
                                    PngDataUrl("<www/img/error.png>") + "'); })");
}

}  // namespace
}  // namespace orvella::gui
