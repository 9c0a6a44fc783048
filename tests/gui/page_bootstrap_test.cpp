// The installer window's settings and the dressing of its page, checked against the embedded
// assets the program carries and the page that references them.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/asset_store.h"
#include "gui/page_bootstrap.h"
#include "ipc/ipc.h"
#include "window/fake_shell.h"

namespace orvella::gui {
namespace {

using testing::FakeShell;

TEST(InstallerWindowSettings, FixedWindowShowingThePageFromItsDataUrl) {
    const auto settings = InstallerWindowSettings("<p>a b</p>");
    EXPECT_EQ(settings.title, "Orvella SolarWinds Installer");
    EXPECT_EQ(settings.url, "data:text/html,%3Cp%3Ea%20b%3C%2Fp%3E");
    EXPECT_EQ(settings.width, 800);
    EXPECT_EQ(settings.height, 600);
    EXPECT_FALSE(settings.resizable);
    EXPECT_TRUE(settings.developerTools);
}

// What the page receives from DressPage with the program's own assets: the scripts run in the
// page, in order, and for each progress line how many scripts had been sent before it.
struct Dressing {
    std::vector<std::string> scripts;
    std::vector<std::pair<std::string, std::size_t>> lines;
};

Dressing dressWithTheEmbeddedAssets() {
    FakeShell shell;
    Dressing dressing;
    DressPage(shell, assets::MustAsset, [&](std::string_view line) {
        dressing.lines.emplace_back(line, shell.scripts.size());
    });
    dressing.scripts = shell.scripts;
    return dressing;
}

// The script through which the shell adds `css` as a style sheet.
std::string styleSheetScript(const std::string& css) {
    FakeShell shell;
    shell.AddStyleSheet(css);
    return shell.scripts.at(0);
}

// The picture as a data URL, encoded here with OpenSSL rather than with the program's encoder.
std::string pictureUrl(const std::string& png) {
    std::string base64(4 * ((png.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()),
                                       reinterpret_cast<const unsigned char*>(png.data()),
                                       static_cast<int>(png.size()));
    base64.resize(static_cast<std::size_t>(length));
    return "data:image/png;base64, " + base64;
}

// Whether `script` hands the page the asset at `path`: a style sheet added, a script run as it is,
// a picture set from its data URL.
bool delivers(const std::string& script, std::string_view path) {
    const std::string content = assets::MustAsset(path);
    if (path.ends_with(".css")) return script == styleSheetScript(content);
    if (path.ends_with(".js")) return script == content;
    if (path.ends_with(".png")) return script.find(pictureUrl(content)) != std::string::npos;
    ADD_FAILURE() << "an embedded asset of unknown kind: " << path;
    return false;
}

// The place of the one script that delivers `path`.
std::optional<std::size_t> deliveryOf(const Dressing& dressing, std::string_view path) {
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < dressing.scripts.size(); ++i) {
        if (!delivers(dressing.scripts[i], path)) continue;
        if (found) return std::nullopt;  // delivered twice
        found = i;
    }
    return found;
}

std::vector<std::string> pageAssetPaths() {
    std::vector<std::string> paths;
    for (const auto& entry : assets::EmbeddedAssetTable()) {
        if (entry.path != "www/index.html") paths.emplace_back(entry.path);
    }
    return paths;
}

TEST(DressPage, DeliversEveryEmbeddedAssetButThePageOnceAndNothingElse) {
    const Dressing dressing = dressWithTheEmbeddedAssets();
    const auto paths = pageAssetPaths();
    ASSERT_FALSE(paths.empty());
    for (const auto& path : paths) EXPECT_TRUE(deliveryOf(dressing, path)) << path;
    EXPECT_EQ(dressing.scripts.size(), paths.size());
}

TEST(DressPage, SetsEveryPictureOfThePageOnTheElementsThatShowIt) {
    const Dressing dressing = dressWithTheEmbeddedAssets();
    const std::string page = assets::MustAsset("www/index.html");
    const std::regex image(R"(<img\b[^>]*>)");
    const std::regex named(R"#(\b(id|class)="([^"]+)")#");
    const std::regex source(R"#(\bsrc="([^"]+)")#");
    int images = 0;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), image);
         it != std::sregex_iterator(); ++it, ++images) {
        const std::string tag = it->str();
        std::smatch name, src;
        ASSERT_TRUE(std::regex_search(tag, name, named)) << tag;
        ASSERT_TRUE(std::regex_search(tag, src, source)) << tag;
        const std::string selector = (name[1] == "id" ? "$('#" : "$('.") + name[2].str() + "')";
        const std::string picture = pictureUrl(assets::MustAsset("www/" + src[1].str()));
        EXPECT_TRUE(std::ranges::any_of(dressing.scripts, [&](const std::string& script) {
            return script.find(selector) != std::string::npos &&
                   script.find(picture) != std::string::npos;
        })) << tag;
    }
    EXPECT_GT(images, 0);
}

TEST(DressPage, OrderLetsLaterSheetsOverrideAndScriptsFindWhatTheyUse) {
    const Dressing dressing = dressWithTheEmbeddedAssets();
    auto at = [&](std::string_view path) { return deliveryOf(dressing, path).value_or(999); };
    // The cascade: the page's own rules over Materialize's over the reset.
    EXPECT_LT(at("www/css/reset.css"), at("www/css/materialize.min.css"));
    EXPECT_LT(at("www/css/materialize.min.css"), at("www/css/style.css"));
    // Materialize, the page script and the picture scripts all use jQuery.
    const std::size_t jquery = at("www/js/jquery-3.4.0.min.js");
    for (const auto& path : pageAssetPaths()) {
        if (!path.ends_with(".css") && !path.ends_with("jquery-3.4.0.min.js")) {
            EXPECT_GT(at(path), jquery) << path;
        }
    }
    // The pictures come last: a set logo shows that the form works (the window tests rely on it).
    for (const char* picture : {"www/img/logo.png", "www/img/check.png", "www/img/error.png"})
        EXPECT_GT(at(picture), at("www/js/app.js")) << picture;
}

// The progress line that announces an asset: style sheets, jQuery, the other scripts, pictures.
std::size_t groupOf(std::string_view path) {
    if (path.ends_with(".css")) return 0;
    if (path.ends_with("jquery-3.4.0.min.js")) return 1;
    if (path.ends_with(".js")) return 2;
    return 3;
}

TEST(DressPage, PrintsEachGroupsLineBeforeItsAssetsAndAfterThoseOfThePreviousGroup) {
    const Dressing dressing = dressWithTheEmbeddedAssets();
    std::vector<std::string> texts;
    for (const auto& line : dressing.lines) texts.push_back(line.first);
    ASSERT_EQ(texts, (std::vector<std::string>{"Loading CSS assets...", "Loading jQuery...",
                                               "Loading scripts...", "Loading images..."}));
    for (const auto& path : pageAssetPaths()) {
        const std::size_t group = groupOf(path);
        const std::size_t at = deliveryOf(dressing, path).value_or(999);
        EXPECT_GE(at, dressing.lines[group].second) << path;
        if (group + 1 < dressing.lines.size()) {
            EXPECT_LT(at, dressing.lines[group + 1].second) << path;
        }
    }
}

TEST(WireInstallerPage, BindsFromTheLoopAndDressesOnlyOnceTheReadyCallHasReturned) {
    FakeShell shell;
    installer::RunContext run{{}};
    ipc::IPC bridge{run};
    std::vector<std::string> lines;
    WireInstallerPage(shell, bridge, assets::MustAsset,
                      [&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_TRUE(shell.pageScripts.empty()) << "bound before the event loop runs";
    shell.RunQueued();
    ASSERT_EQ(shell.pageScripts.size(), 1u);
    EXPECT_EQ(bridge.View, &shell);

    ::testing::internal::CaptureStdout();
    shell.Post("ipc", R"({"method":"ready","args":[]})");
    ASSERT_EQ(shell.tasks.size(), 1u);
    auto readyCall = std::move(shell.tasks.front());
    shell.tasks.pop_front();
    readyCall();
    EXPECT_TRUE(shell.scripts.empty()) << "dressed inside the ready call";
    EXPECT_TRUE(lines.empty());
    shell.RunQueued();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(lines.size(), 4u);
    EXPECT_EQ(shell.scripts.size(), pageAssetPaths().size());
}

}  // namespace
}  // namespace orvella::gui
