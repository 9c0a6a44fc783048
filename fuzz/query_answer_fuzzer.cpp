// Feeds arbitrary bodies to the decoders of SWIS query and creation answers: whatever a server
// sends, decoding must neither crash nor throw, and every decoder agrees on whether the body is a
// query answer and how many rows it holds, since that does not depend on the columns read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "solarwinds/request.h"

using namespace orvella::solarwinds;
using namespace orvella::solarwinds::detail;

namespace {

template <class Response>
std::optional<std::size_t> rowsOf(const std::optional<Response>& answer) {
    if (!answer) return std::nullopt;
    return answer->Results.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    auto rows = rowsOf(DecodeAlerts(body));
    if (rowsOf(DecodeAlertDefinitions(body)) != rows || rowsOf(DecodeActions(body)) != rows ||
        rowsOf(DecodeActionProperties(body)) != rows ||
        rowsOf(DecodeActionAssignments(body)) != rows) {
        std::abort();
    }
    DecodeCreatedUri(body);
    return 0;
}
