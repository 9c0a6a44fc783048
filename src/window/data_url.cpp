#include "window/data_url.h"

#include <cstdint>

namespace orvella::window {
namespace {

bool staysUnencoded(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '-':
        case '_':
        case '.':
        case '~':
        case '$':
        case '&':
        case '+':
        case ':':
        case '=':
        case '@':
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string PageDataUrl(std::string_view page) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = "data:text/html,";
    url.reserve(url.size() + page.size() * 3);
    for (char ch : page) {
        const auto c = static_cast<unsigned char>(ch);
        if (staysUnencoded(c)) {
            url += ch;
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 0x0F];
        }
    }
    return url;
}

std::string PngDataUrl(std::string_view png) {
    return "data:image/png;base64, " + Base64(png);
}

}  // namespace orvella::window
