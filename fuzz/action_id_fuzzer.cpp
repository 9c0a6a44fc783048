// Reads action IDs from arbitrary URIs and creation answers. A text without "ActionID=" never
// yields an ID, and an ID that is read is the exact decimal text after the marker.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "solarwinds/client.h"
#include "solarwinds/request.h"

using namespace orvella::solarwinds;
using namespace orvella::solarwinds::detail;

namespace {

constexpr std::string_view kMarker = "ActionID=";

// The piece the ID is read from: after the first marker, up to the next one or the end.
std::string_view piece(std::string_view uri) {
    auto start = uri.find(kMarker) + kMarker.size();
    auto rest = uri.substr(start);
    return rest.substr(0, rest.find(kMarker));
}

bool sameNumber(std::string_view text, std::int64_t value) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
    std::string expected = std::to_string(value);
    if (value < 0) expected.erase(0, 1);
    return text == expected && (negative == (value < 0) || value == 0);
}

void check(std::string_view uri) {
    auto id = ParseActionID(uri);
    if (uri.find(kMarker) == std::string_view::npos) {
        if (id) __builtin_trap();
        return;
    }
    if (id && !sameNumber(piece(uri), *id)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    check(input);
    check(DecodeCreatedUri(input));
    return 0;
}
