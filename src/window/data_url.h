// The data URLs through which the installer page and its pictures reach the web view.
#pragma once

#include <string>
#include <string_view>

#include "core/base64.h"

namespace orvella::window {

// "data:text/html," followed by `page` percent-encoded as one URL path segment: ASCII letters and
// digits and "-_.~$&+:=@" stay, every other byte becomes "%" and two upper-case hexadecimal digits.
std::string PageDataUrl(std::string_view page);

// "data:image/png;base64, " (one space after the comma) followed by the base64 of `png`.
std::string PngDataUrl(std::string_view png);

}  // namespace orvella::window
