// The installer page's files, carried compressed inside the executable and looked up by path
// ("www/index.html", "www/img/logo.png"). Every lookup decompresses the asset anew into a buffer of
// its own, so lookups may run on any thread at the same time.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "assets/embedded_assets.h"
#include "core/error.h"

namespace orvella::assets {

// The content of the asset at `name`: its bytes, which may be binary, in a std::string. A backslash
// in `name` stands for "/"; otherwise the lookup is exact and case-sensitive. Errors name `name` as
// given: "Asset <name> not found", or "Asset <name> can't read by error: <cause>" when the stored
// data does not decompress.
Result<std::string> Asset(std::string_view name);

// As Asset, for assets that a correct build always has: a failed lookup means a defective build, so
// it prints "asset: Asset(<name>): <error>" on standard error and aborts the process.
std::string MustAsset(std::string_view name);

// Asset over the given table instead of the program's own; for tests that need a damaged entry.
Result<std::string> AssetFromTable(std::span<const EmbeddedAsset> table, std::string_view name);

// Decompresses one gzip-compressed asset. `path` appears only in the error, "Read <path>: <cause>",
// where the path stands in double quotes with `"`, `\` and unprintable characters escaped. No
// partial content is ever returned.
Result<std::string> DecompressAsset(std::span<const unsigned char> gzip, std::string_view path);

}  // namespace orvella::assets
