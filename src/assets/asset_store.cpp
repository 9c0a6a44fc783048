/*
 * Looks up embedded files by path and unpacks their gzip data into a new string. Asset and
 * MustAsset both end in AssetFromTable, which normalizes the name, finds the entry and passes its
 * bytes to DecompressAsset; that one owns the zlib stream while inflateAll drives it. Failures
 * travel back as text until MustAsset turns one into a process abort. The table is only read, and
 * nothing is kept between calls.
 */
#include "assets/asset_store.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "assets/embedded_assets.h"
#include "core/quote.h"

namespace orvella::assets {

namespace {

constexpr int kGzipOnly = 16 + MAX_WBITS;  // zlib: accept the gzip wrapper and nothing else

// Runs the gzip reader over all of `gzip`, appending to `out`. Concatenated gzip members read as
// one stream. Returns the reader's error text on failure.
std::optional<std::string> inflateAll(z_stream& stream, std::span<const unsigned char> gzip,
                                      std::string& out) {
    // zlib declares next_in without const by default, but inflate only reads through it.
    stream.next_in = const_cast<Bytef*>(gzip.data());
    stream.avail_in = static_cast<uInt>(gzip.size());
    std::array<unsigned char, 16384> chunk;
    for (;;) {
        stream.next_out = chunk.data();
        stream.avail_out = static_cast<uInt>(chunk.size());
        const int rc = inflate(&stream, Z_NO_FLUSH);
        // Append before looking at rc, because the call that reports the end of the stream may
        // also have produced bytes. A 40000-byte asset arrives as 16384, 16384 and 7232 bytes.
        out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - stream.avail_out);
        if (rc == Z_STREAM_END) {
            if (stream.avail_in == 0) return std::nullopt;
            // Input left after a member must begin another gzip member. The reset keeps the input
            // position and the gzip-only setting, so trailing bytes without a gzip header fail the
            // whole asset.
            if (inflateReset(&stream) != Z_OK) return std::string(zError(Z_STREAM_ERROR));
            continue;
        }
        if (rc == Z_OK) continue;
        // No progress with a fresh output chunk: the input ended inside the stream.
        if (rc == Z_BUF_ERROR) return std::string("unexpected end of gzip data");
        return std::string(stream.msg != nullptr ? stream.msg : zError(rc));
    }
}

std::string readError(std::string_view path, std::string_view cause) {
    return "Read " + GoQuote(path) + ": " + std::string(cause);
}

const EmbeddedAsset* findAsset(std::span<const EmbeddedAsset> table,
                               std::string_view canonicalName) {
    const auto found = std::ranges::find(table, canonicalName, &EmbeddedAsset::path);
    return found == table.end() ? nullptr : &*found;
}

}  // namespace

Result<std::string> DecompressAsset(std::span<const unsigned char> gzip, std::string_view path) {
    // Zeroed fields select zlib's default allocator and must be set before inflateInit2 reads
    // them.
    z_stream stream{};
    if (inflateInit2(&stream, kGzipOnly) != Z_OK) {
        return Fail(readError(path, stream.msg != nullptr ? stream.msg : zError(Z_MEM_ERROR)));
    }
    std::string content;
    const auto copyError = inflateAll(stream, gzip, content);
    // Close the stream before checking copyError, so its memory is released on failure too.
    const int closed = inflateEnd(&stream);
    if (copyError) return Fail(readError(path, *copyError));
    if (closed != Z_OK) return Fail(zError(closed));
    return content;
}

Result<std::string> AssetFromTable(std::span<const EmbeddedAsset> table, std::string_view name) {
    std::string canonical(name);
    std::ranges::replace(canonical, '\\', '/');
    const EmbeddedAsset* asset = findAsset(table, canonical);
    if (asset == nullptr) return Fail("Asset " + std::string(name) + " not found");
    auto content = DecompressAsset(asset->gzip, asset->path);
    if (!content) {
        return Fail("Asset " + std::string(name) + " can't read by error: " + content.error().text);
    }
    return content;
}

Result<std::string> Asset(std::string_view name) {
    return AssetFromTable(EmbeddedAssetTable(), name);
}

std::string MustAsset(std::string_view name) {
    auto content = Asset(name);
    if (!content) {
        const std::string message =
            "asset: Asset(" + std::string(name) + "): " + content.error().text + "\n";
        std::fwrite(message.data(), 1, message.size(), stderr);
        std::abort();
    }
    return std::move(*content);
}

}  // namespace orvella::assets
