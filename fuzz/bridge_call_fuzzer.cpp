// Decodes arbitrary messages posted by the page. A call that is taken always carries exactly the
// method's number of texts, and names one of the object's methods.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "window/binding.h"

using namespace orvella::window;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const HostObject object{{
        {"ready", 0, nullptr},
        {"log", 1, nullptr},
        {"saveConnectionDetails", 6, nullptr},
        {"install", 0, nullptr},
        {"uninstall", 0, nullptr},
    }};
    std::string_view message(reinterpret_cast<const char*>(data), size);
    auto call = DecodePostedCall(message, object);
    if (call) {
        if (call->method >= object.methods.size()) __builtin_trap();
        if (call->args.size() != object.methods[call->method].parameters) __builtin_trap();
    }
    return 0;
}
