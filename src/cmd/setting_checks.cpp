/*
 * Checks values typed for a command and cuts a typed server address down to its base URL. Each
 * check returns a default Status when the value passes, or a failure whose text opens with the
 * `name` passed in. ServerBaseUrl trims first, so that blanks around the address disturb neither
 * the scheme test nor the cut of a pasted service path.
 */
#include "cmd/setting_checks.h"

#include "core/case_folding.h"
#include "core/utf8.h"

namespace orvella::cmd {
namespace {

constexpr std::string_view kServicePath = "/solarwinds/informationservice/v3/json";
constexpr std::string_view kBlanks = " \t\r\n\v\f";

std::string_view trimmed(std::string_view text) {
    std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool hasWebScheme(std::string_view url) {
    std::string lower = AsciiLowerCase(url.substr(0, 8));
    return lower.starts_with("http://") || lower.starts_with("https://");
}

std::string_view withoutServicePath(std::string_view url) {
    std::string_view path = url;
    if (path.ends_with('/')) path.remove_suffix(1);
    if (!AsciiLowerCase(path).ends_with(kServicePath)) return url;
    path.remove_suffix(kServicePath.size());
    return path;
}

}  // namespace

Status CheckUtf8(std::string_view name, std::string_view value) {
    if (IsValidUtf8(value)) return {};
    return Fail(std::string(name) + " is not valid UTF-8 text");
}

Status CheckNoAlertVariable(std::string_view name, std::string_view value) {
    if (value.find("${") == std::string_view::npos) return {};
    return Fail(std::string(name) +
                " must not contain \"${\": SolarWinds would take it for an alert variable and "
                "change it whenever an alert fires");
}

Result<std::string> ServerBaseUrl(std::string_view name, std::string_view typed) {
    std::string_view url = trimmed(typed);
    if (!hasWebScheme(url)) {
        return Fail(std::string(name) + " must start with http:// or https://, for example " +
                    std::string(kServerUrlExample));
    }
    return std::string(withoutServicePath(url));
}

}  // namespace orvella::cmd
