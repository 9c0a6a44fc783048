#include "platform/letters.h"

#include <windows.h>

namespace orvella::platform {

bool IsLetter(char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    wchar_t units[2];
    int length = 1;
    if (c < 0x10000) {
        units[0] = static_cast<wchar_t>(c);
    } else {
        char32_t offset = c - 0x10000;
        units[0] = static_cast<wchar_t>(0xD800 + (offset >> 10));
        units[1] = static_cast<wchar_t>(0xDC00 + (offset & 0x3FF));
        length = 2;
    }
    // One type per UTF-16 unit: the system classifies the units, so a letter beyond the basic
    // plane (a surrogate pair) is taken for no letter, as the older C libraries do too.
    WORD types[2] = {};
    if (!::GetStringTypeW(CT_CTYPE1, units, length, types)) return false;
    return (types[0] & C1_ALPHA) != 0;
}

}  // namespace orvella::platform
