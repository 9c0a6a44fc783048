/*
 * Checks the embedded asset table against the files on disk, and the gzip reader against data
 * damaged on purpose. The lookup tests go through Asset and MustAsset, which work on the table
 * built into the program; the failure tests hand their own table or bytes to AssetFromTable and
 * DecompressAsset, as the real entries are expected to be sound. The gzip helper makes the good
 * data that the damage is then applied to. Results are compared whole, so a check on a failure
 * also fixes the exact error text.
 */
#include "assets/asset_store.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace orvella::assets {
namespace {

using Bytes = std::vector<unsigned char>;

// A file that cannot be opened records a failure but does not stop the test; the result is then an
// empty string. Binary mode keeps the bytes as stored, which the images need.
std::string readFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    EXPECT_TRUE(in) << "cannot open " << file;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Compresses in one call. The zeroed stream makes zlib use its own allocator, and adding 16 to the
// window bits asks for a gzip wrapper instead of the zlib one.
Bytes gzip(std::string_view text) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // The buffer has to hold the whole output: a single deflate call with Z_FINISH returns
    // Z_STREAM_END only if nothing is left to write. The excess is cut off below by total_out,
    // which is read before deflateEnd.
    Bytes out(deflateBound(&stream, text.size()) + 32);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

const std::string kSource = ORVELLA_SOURCE_DIR;
const std::string kModules = kSource + "/node_modules";

struct SourceOfAsset {
    const char* path;
    std::string file;
};

// A page file added to the embedded table needs a row here too, or the exact comparison of paths
// below fails. The index page is read from ORVELLA_PAGE_DIR instead of the source tree, because
// its endpoint placeholder has to be filled in already.
const std::vector<SourceOfAsset>& sources() {
    static const std::vector<SourceOfAsset> table = {
        {"www/index.html", std::string(ORVELLA_PAGE_DIR) + "/www/index.html"},
        {"www/js/app.js", kSource + "/www/js/app.js"},
        {"www/css/style.css", kSource + "/www/css/style.css"},
        {"www/css/reset.css", kModules + "/reset-css/reset.css"},
        {"www/css/materialize.min.css", kModules + "/materialize-css/dist/css/materialize.min.css"},
        {"www/js/materialize.min.js", kModules + "/materialize-css/dist/js/materialize.min.js"},
        {"www/js/jquery-3.4.0.min.js", kModules + "/jquery/dist/jquery.min.js"},
        {"www/img/logo.png", kSource + "/www/img/logo.png"},
        {"www/img/check.png", kSource + "/www/img/check.png"},
        {"www/img/error.png", kSource + "/www/img/error.png"},
    };
    return table;
}

TEST(AssetStore, EveryAssetDecompressesToTheFileItWasMadeFrom) {
    for (const auto& [path, file] : sources()) {
        const auto content = Asset(path);
        ASSERT_TRUE(content) << path << ": " << content.error().text;
        EXPECT_EQ(*content, readFile(file)) << path;
    }
}

// Comparing sets catches a missing and a surplus entry alike, whatever the order of the table.
TEST(AssetStore, TableHoldsExactlyThePageFiles) {
    std::set<std::string> expected;
    for (const auto& source : sources()) expected.insert(source.path);
    std::set<std::string> stored;
    for (const auto& asset : EmbeddedAssetTable()) stored.insert(std::string(asset.path));
    EXPECT_EQ(stored, expected);
}

TEST(AssetStore, PageCarriesTheBuildsDefaultEndpoint) {
    const std::string page = MustAsset("www/index.html");
    EXPECT_NE(page.find(std::string("value=\"") + ORVELLA_DEFAULT_API_URL + "\""),
              std::string::npos);
    EXPECT_NE(page.find(std::string("placeholder=\"") + ORVELLA_DEFAULT_API_URL + "\""),
              std::string::npos);
    EXPECT_EQ(page.find("@ORVELLA_API_URL@"), std::string::npos);
}

// Reproducible builds: no time stamp and the same operating-system byte in every gzip header.
TEST(AssetStore, CompressedFormCarriesNoBuildMachineDetails) {
    for (const auto& asset : EmbeddedAssetTable()) {
        // Ten bytes is the fixed part of a gzip header. This must stop the test, since the copy
        // below would otherwise read past a shorter entry.
        ASSERT_GE(asset.gzip.size(), 10u) << asset.path;
        const Bytes header(asset.gzip.begin(), asset.gzip.begin() + 10);
        EXPECT_EQ(header[0], 0x1f);
        EXPECT_EQ(header[1], 0x8b);
        EXPECT_EQ(header[3], 0) << asset.path << ": no name or comment fields";
        // Bytes 4 to 7 hold the modification time, where zero means none; byte 9 is the operating
        // system, where 255 means unknown.
        EXPECT_EQ(Bytes(header.begin() + 4, header.begin() + 8), Bytes(4, 0)) << asset.path;
        EXPECT_EQ(header[9], 255) << asset.path;
    }
}

TEST(AssetStore, BackslashesStandForSlashes) {
    const auto page = Asset("www/index.html");
    ASSERT_TRUE(page);
    EXPECT_EQ(Asset("www\\index.html"), page);
    EXPECT_EQ(Asset("www\\img\\logo.png"), Asset("www/img/logo.png"));
    EXPECT_EQ(Asset("www\\js/app.js"), Asset("www/js/app.js"));
}

// Apart from backslashes nothing is normalized: case, a leading or doubled slash and a trailing
// blank all make a path unknown. The error keeps the backslash of the name as it was passed in.
TEST(AssetStore, LookupIsExactAndErrorNamesThePathAsGiven) {
    for (const char* name : {"index.html", "/www/index.html", "WWW/index.html", "www/Index.html",
                             "www/index.html ", "", "www\\missing.js", "www//index.html"}) {
        EXPECT_EQ(Asset(name), Fail(std::string("Asset ") + name + " not found")) << name;
    }
}

TEST(AssetStore, EveryLookupReturnsItsOwnBuffer) {
    auto first = Asset("www/css/style.css");
    auto second = Asset("www/css/style.css");
    ASSERT_TRUE(first && second);
    ASSERT_EQ(*first, *second);
    // A separate copy, so that the check still means something if both results shared one buffer.
    const std::string original = *second;
    (*first)[0] = '#';
    first->append("changed");
    EXPECT_EQ(*second, original);
    EXPECT_EQ(Asset("www/css/style.css"), original);
}

TEST(AssetStore, ConcurrentLookupsAgree) {
    const auto expected = Asset("www/js/materialize.min.js");
    ASSERT_TRUE(expected);
    std::vector<int> matches(4, 0);
    {
        // The inner block ends before the counts are read: destroying the jthreads joins them.
        // Each thread adds to its own element, and the vector is not resized meanwhile, so no lock
        // is needed and the references stay valid.
        std::vector<std::jthread> threads;
        for (int& match : matches) {
            threads.emplace_back([&match, &expected] {
                for (int i = 0; i < 3; ++i) match += Asset("www/js/materialize.min.js") == expected;
            });
        }
    }
    EXPECT_EQ(matches, std::vector<int>(4, 3));
}

TEST(AssetStore, MustAssetReturnsTheContent) {
    EXPECT_EQ(MustAsset("www\\js\\app.js"), Asset("www/js/app.js").value());
}

// The expected text is a regular expression, so the parentheses, dots and backslashes are escaped
// for it and once more for the C++ literal.
TEST(AssetStoreDeathTest, MustAssetAbortsWithTheLookupError) {
    EXPECT_DEATH(MustAsset("www\\img\\missing.png"),
                 "asset: Asset\\(www\\\\img\\\\missing\\.png\\): "
                 "Asset www\\\\img\\\\missing\\.png not found");
}

// A damaged entry, as a defective build would carry it.
struct DamagedAsset {
    const char* name;
    Bytes data;
    const char* cause;
};

// Counts from the end starting at 1, so 1 is the last byte; the data must hold at least that many
// bytes. A nonzero mask guarantees a change.
Bytes withByteChanged(Bytes data, std::size_t fromEnd, unsigned char mask) {
    data[data.size() - fromEnd] ^= mask;
    return data;
}

std::vector<DamagedAsset> damagedAssets() {
    const std::string text(5000, 'x');
    const Bytes good = gzip(text + "end");
    Bytes truncated = good;
    // A gzip member ends in eight bytes, four of checksum and then four of length. Dropping six
    // leaves half of the checksum.
    truncated.resize(good.size() - 6);
    Bytes badMethod = good;
    badMethod[2] = 7;
    Bytes invalidBlockType = gzip("abc");  // one fixed-Huffman block right after the header
    invalidBlockType[10] |= 0x06;          // block type 3 does not exist
    // Bytes after a complete member are read as the header of a further one, hence the header
    // error expected for them.
    Bytes trailingGarbage = good;
    trailingGarbage.push_back('!');
    trailingGarbage.push_back('!');
    // In the trailer, the eighth byte from the end is the first of the checksum and the last byte
    // belongs to the length, so each change trips one check.
    return {
        {"not gzip", Bytes{'<', 'h', 't', 'm', 'l', '>'}, "incorrect header check"},
        {"unknown method", badMethod, "unknown compression method"},
        {"checksum", withByteChanged(good, 8, 0x01), "incorrect data check"},
        {"length", withByteChanged(good, 1, 0x01), "incorrect length check"},
        {"truncated", truncated, "unexpected end of gzip data"},
        {"empty", Bytes{}, "unexpected end of gzip data"},
        {"deflate data", invalidBlockType, "invalid block type"},
        {"trailing garbage", trailingGarbage, "incorrect header check"},
    };
}

// With a wrong checksum or length the whole text has already been unpacked when the fault shows;
// the result must still be the error alone.
TEST(AssetStore, DamagedDataFailsWithTheReadersErrorAndNoContent) {
    for (const auto& damaged : damagedAssets()) {
        EXPECT_EQ(DecompressAsset(damaged.data, "www/js/app.js"),
                  Fail(std::string("Read \"www/js/app.js\": ") + damaged.cause))
            << damaged.name;
    }
}

// The two parts of the message name the path differently: the outer one as the caller wrote it,
// the quoted one as the table stores it.
TEST(AssetStore, DamagedEntryFailsTheLookupNamingThePathAsGiven) {
    const Bytes notGzip = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0};
    const EmbeddedAsset table[] = {{"www/img/logo.png", notGzip}};
    EXPECT_EQ(AssetFromTable(table, "www\\img\\logo.png"),
              Fail("Asset www\\img\\logo.png can't read by error: "
                   "Read \"www/img/logo.png\": incorrect header check"));
    EXPECT_EQ(AssetFromTable(table, "www/img/check.png"),
              Fail("Asset www/img/check.png not found"));
}

TEST(AssetStore, ConcatenatedMembersReadAsOneStream) {
    Bytes data = gzip("first,");
    const Bytes second = gzip("second");
    data.insert(data.end(), second.begin(), second.end());
    EXPECT_EQ(DecompressAsset(data, "a"), "first,second");
}

// The quoted path is escaped: a quote and a backslash each gain a backslash, and the line feed
// becomes \n, which keeps the message on one line.
TEST(AssetStore, DamagedDataErrorQuotesThePath) {
    const Bytes notGzip = {'{', '}'};
    EXPECT_EQ(DecompressAsset(notGzip, "www/\"odd\"\\name\n.js"),
              Fail(R"(Read "www/\"odd\"\\name\n.js": incorrect header check)"));
}

}  // namespace
}  // namespace orvella::assets
