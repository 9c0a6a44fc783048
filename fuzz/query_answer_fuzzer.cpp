// Feeds arbitrary bodies to the decoders of SWIS query and creation answers: whatever a server
// sends, decoding must neither crash nor throw.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "solarwinds/request.h"

using namespace orvella::solarwinds;
using namespace orvella::solarwinds::detail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    DecodeAlerts(body);
    DecodeActions(body);
    DecodeActionAssignments(body);
    DecodeActionProperties(body);
    DecodeCreatedUri(body);
    return 0;
}
