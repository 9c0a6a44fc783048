/*
 * Splits the query part of a request target into decoded name and value pairs, keeping their order
 * and repeated names; QueryParameter picks the first match from that list. Splitting is done on
 * the raw text and decoding afterwards, so an encoded separator stays inside its value: "a=x%26y"
 * gives "x&y".
 */
#include "swis-server/query_string.h"

namespace orvella::swis {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string formDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            // "%41" gives 4 * 16 + 1 = 65, the letter A. An incomplete or non-hex escape, as in
            // "100%" or "%zz", is copied unchanged.
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> QueryParameters(std::string_view target) {
    std::vector<std::pair<std::string, std::string>> parameters;
    auto question = target.find('?');
    if (question == std::string_view::npos) return parameters;
    std::string_view query = target.substr(question + 1);
    while (true) {
        auto amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        // Empty pieces, as in "a=1&&b=2", are skipped; a name without "=" gets an empty value.
        if (!pair.empty()) {
            auto equals = pair.find('=');
            parameters.emplace_back(formDecode(pair.substr(0, equals)),
                                    equals == std::string_view::npos
                                        ? std::string()
                                        : formDecode(pair.substr(equals + 1)));
        }
        // Must precede remove_prefix: npos + 1 wraps to 0, so nothing would be removed and the
        // loop would not end.
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return parameters;
}

std::optional<std::string> QueryParameter(std::string_view target, std::string_view name) {
    // Names are compared after decoding and case-sensitively.
    for (auto& [key, value] : QueryParameters(target)) {
        if (key == name) return value;
    }
    return std::nullopt;
}

}  // namespace orvella::swis
