// Parses arbitrary log lines for their level header and key=value fields and renders them, in
// both the plain and the colored form. The written line always ends with exactly one line feed.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "logging/leveled_writer.h"

using namespace orvella::logging;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view line(reinterpret_cast<const char*>(data), size);
    LogFields fixed{{"orvella_app_name", "orvella-solarwinds-setup"},
                    {"orvella_app_version", "dev"}};
    std::tm when{};
    when.tm_year = 124;
    when.tm_mday = 1;
    for (bool parse : {false, true}) {
        LogEntry entry = ParseEntry(line, fixed, parse);
        for (bool colored : {false, true}) {
            std::string written = RenderEntry(entry, when, colored, colored ? 40 : 0);
            if (written.empty() || written.back() != '\n') __builtin_trap();
        }
    }
    return 0;
}
