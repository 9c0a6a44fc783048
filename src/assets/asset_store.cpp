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

namespace orvella::assets {

namespace {

constexpr int kGzipOnly = 16 + MAX_WBITS;  // zlib: accept the gzip wrapper and nothing else

// Runs the gzip reader over all of `gzip`, appending to `out`. Concatenated gzip members read as
// one stream. Returns the reader's error text on failure.
std::optional<std::string> inflateAll(z_stream& stream, std::span<const unsigned char> gzip,
                                      std::string& out) {
    stream.next_in = const_cast<Bytef*>(gzip.data());
    stream.avail_in = static_cast<uInt>(gzip.size());
    std::array<unsigned char, 16384> chunk;
    for (;;) {
        stream.next_out = chunk.data();
        stream.avail_out = static_cast<uInt>(chunk.size());
        const int rc = inflate(&stream, Z_NO_FLUSH);
        out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - stream.avail_out);
        if (rc == Z_STREAM_END) {
            if (stream.avail_in == 0) return std::nullopt;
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
    return "Read " + QuoteText(path) + ": " + std::string(cause);
}

void appendHex(std::string& out, const char* prefix, unsigned value, int digits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%s%0*x", prefix, digits, value);
    out += buffer;
}

// Decodes one UTF-8 sequence at the start of `text`; nullopt for an invalid or overlong one.
std::optional<std::pair<char32_t, std::size_t>> decodeUtf8(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return std::pair{char32_t{lead}, std::size_t{1}};
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead >= 0xF8 || text.size() < length) return std::nullopt;
    char32_t rune = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        rune = (rune << 6) | (next & 0x3F);
    }
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (rune < kSmallest[length] || rune > 0x10FFFF || (rune >= 0xD800 && rune <= 0xDFFF)) {
        return std::nullopt;
    }
    return std::pair{rune, length};
}

// Characters that print nothing visible or would reorder or break the line around them.
bool isPrintable(char32_t rune) {
    if (rune < 0x20 || (rune >= 0x7F && rune <= 0x9F) || rune == 0xAD) return false;
    if ((rune >= 0x200B && rune <= 0x200F) || (rune >= 0x2028 && rune <= 0x202E)) return false;
    if ((rune >= 0x2060 && rune <= 0x206F) || rune == 0xFEFF) return false;
    return (rune & 0xFFFE) != 0xFFFE;  // the noncharacters U+xxFFFE and U+xxFFFF
}

void appendEscaped(std::string& out, char32_t rune) {
    static constexpr std::pair<char32_t, const char*> kShort[] = {
        {'\a', "\\a"}, {'\b', "\\b"}, {'\f', "\\f"}, {'\n', "\\n"},
        {'\r', "\\r"}, {'\t', "\\t"}, {'\v', "\\v"}};
    for (const auto& [character, escape] : kShort) {
        if (rune == character) {
            out += escape;
            return;
        }
    }
    if (rune < 0x80) {
        appendHex(out, "\\x", rune, 2);
    } else if (rune < 0x10000) {
        appendHex(out, "\\u", rune, 4);
    } else {
        appendHex(out, "\\U", rune, 8);
    }
}

const EmbeddedAsset* findAsset(std::span<const EmbeddedAsset> table,
                               std::string_view canonicalName) {
    const auto found = std::ranges::find(table, canonicalName, &EmbeddedAsset::path);
    return found == table.end() ? nullptr : &*found;
}

}  // namespace

std::string QuoteText(std::string_view text) {
    std::string out = "\"";
    while (!text.empty()) {
        const auto decoded = decodeUtf8(text);
        if (!decoded) {
            appendHex(out, "\\x", static_cast<unsigned char>(text[0]), 2);
            text.remove_prefix(1);
            continue;
        }
        const auto [rune, length] = *decoded;
        if (rune == '"' || rune == '\\') {
            out += '\\';
            out += static_cast<char>(rune);
        } else if (isPrintable(rune)) {
            out += text.substr(0, length);
        } else {
            appendEscaped(out, rune);
        }
        text.remove_prefix(length);
    }
    return out + "\"";
}

Result<std::string> DecompressAsset(std::span<const unsigned char> gzip, std::string_view path) {
    z_stream stream{};
    if (inflateInit2(&stream, kGzipOnly) != Z_OK) {
        return Fail(readError(path, stream.msg != nullptr ? stream.msg : zError(Z_MEM_ERROR)));
    }
    std::string content;
    const auto copyError = inflateAll(stream, gzip, content);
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
