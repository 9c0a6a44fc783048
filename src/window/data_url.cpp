#include "window/data_url.h"

#include "core/percent_encoding.h"

namespace orvella::window {

// Besides the unreserved characters, "$&+:=@" stay as they are in the page's data URL.
std::string PageDataUrl(std::string_view page) {
    return "data:text/html," + PercentEncode(page, "$&+:=@");
}

std::string PngDataUrl(std::string_view png) {
    return "data:image/png;base64, " + Base64(png);
}

}  // namespace orvella::window
