// Standard base64 (RFC 4648 alphabet with "+" and "/", "=" padding, no line breaks), as basic
// authentication and data URLs take it.
#pragma once

#include <string>
#include <string_view>

namespace orvella {

std::string Base64(std::string_view bytes);

}  // namespace orvella
