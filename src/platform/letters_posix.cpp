#include "platform/letters.h"

#include <locale.h>
#include <wctype.h>

namespace orvella::platform {
namespace {

// The C library classifies characters beyond ASCII in a UTF-8 locale only.
locale_t unicodeLocale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    return locale;
}

}  // namespace

bool IsLetter(char32_t c) {
    locale_t locale = unicodeLocale();
    if (locale == locale_t{}) return false;
    return iswalpha_l(static_cast<wint_t>(c), locale) != 0;
}

}  // namespace orvella::platform
