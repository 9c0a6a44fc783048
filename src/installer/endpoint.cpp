/*
 * Cleans up, compares and takes apart endpoint URLs by plain text search, without decoding or
 * validating them. A comparison first normalises both sides, then lowers the case of scheme and
 * host only. Splitting a URL works on the text as given, so blanks are not trimmed and letter case
 * is kept.
 */
#include "installer/endpoint.h"

#include "core/case_folding.h"

namespace orvella::installer {
namespace {

constexpr std::string_view kBlanks = " \t\r\n";
constexpr std::string_view kSchemeEnd = "://";

std::string_view trimmed(std::string_view text) {
    auto first = text.find_first_not_of(kBlanks);
    // Empty or all-blank text ends here; substr would throw on npos.
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

// The part after "://" up to the path, query or fragment.
std::string_view authorityOf(std::string_view afterScheme) {
    return afterScheme.substr(0, afterScheme.find_first_of("/?#"));
}

// The normal form with scheme and host in lower case: user information, path and query keep
// their case, since a server may tell them apart.
std::string comparable(std::string_view url) {
    std::string text = NormalizeEndpoint(url);
    auto schemeEnd = text.find(kSchemeEnd);
    // Without "://" no host can be located, so such text is compared with its case intact.
    if (schemeEnd == std::string::npos) return text;
    // A view, so that substr yields views into `text`; substr on the string itself would return a
    // temporary and leave `authority` dangling.
    const std::string_view whole = text;
    std::size_t authorityStart = schemeEnd + kSchemeEnd.size();
    std::string_view authority = authorityOf(whole.substr(authorityStart));
    std::size_t hostStart = authorityStart;
    if (auto at = authority.rfind('@'); at != std::string_view::npos) hostStart += at + 1;
    std::size_t hostEnd = authorityStart + authority.size();
    return AsciiLowerCase(whole.substr(0, authorityStart)) +
           std::string(whole.substr(authorityStart, hostStart - authorityStart)) +
           AsciiLowerCase(whole.substr(hostStart, hostEnd - hostStart)) +
           std::string(whole.substr(hostEnd));
}

}  // namespace

std::string NormalizeEndpoint(std::string_view apiUrl) {
    std::string_view base = trimmed(apiUrl);
    if (base.ends_with('/')) base.remove_suffix(1);
    return std::string(base);
}

bool SameEndpoint(std::string_view a, std::string_view b) {
    return comparable(a) == comparable(b);
}

std::optional<Endpoint> EndpointOf(std::string_view url) {
    auto schemeEnd = url.find(kSchemeEnd);
    if (schemeEnd == std::string_view::npos || schemeEnd == 0) return std::nullopt;
    Endpoint endpoint{std::string(url.substr(0, schemeEnd)), {}, {}};
    std::string_view rest = url.substr(schemeEnd + kSchemeEnd.size());
    // Query and fragment go first, so a "/" inside them is not taken for the start of the path.
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string_view authority = rest.substr(0, rest.find('/'));
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);  // user information may hold a password
    }
    // A leading ":" means a port with no host before it.
    if (authority.empty() || authority.starts_with(':')) return std::nullopt;
    endpoint.host = std::string(authority);
    // With no "/" in `rest`, min turns npos into its size, giving an empty path instead of an
    // exception.
    endpoint.path = std::string(rest.substr(std::min(rest.find('/'), rest.size())));
    return endpoint;
}

}  // namespace orvella::installer
