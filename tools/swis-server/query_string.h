// The parameters of a request target's query part, form-decoded ("+" and "%20" both give a
// space). cpp-httplib's own parameter parsing cuts a value at its last "=", which breaks SWQL
// text such as "WHERE Title = 'x'"; this reads a value from its first "=" on.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvella::swis {

std::vector<std::pair<std::string, std::string>> QueryParameters(std::string_view target);
// The first value of parameter `name`.
std::optional<std::string> QueryParameter(std::string_view target, std::string_view name);

}  // namespace orvella::swis
