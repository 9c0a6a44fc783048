// Conversions between the UTF-8 the program works in and the UTF-16 of the Windows API.
#pragma once

#include <string>
#include <string_view>

namespace orvella::platform {

// Unpaired surrogates and invalid sequences become U+FFFD.
std::string Utf8FromWide(std::wstring_view wide);
std::wstring WideFromUtf8(std::string_view utf8);

}  // namespace orvella::platform
