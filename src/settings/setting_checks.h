// Checks of the connection settings a person gives, made before any request so that nothing
// reaches the SolarWinds server that it would store wrongly or change later, and no request goes
// to an address that cannot be meant: text that is not UTF-8, an Orvella value holding "${"
// (SolarWinds expands "${...}" in a stored action's URL and body as an alert variable when the
// alert fires), a server address or an Orvella endpoint that is not a plain http(s) address.
// Both faces use them; messages name the setting as the face calls it (an option, an environment
// variable, a form field) and never show its value.
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"

namespace orvella::settings {

// The form of a server address that messages show.
inline constexpr std::string_view kServerUrlExample = "https://orion.example.net:17774";

// `text` without the blanks and line ends around it (a CR left by reading a file saved on
// Windows).
std::string Trimmed(std::string_view text);

// Fails with "<name> is not valid UTF-8 text" unless `value` is valid UTF-8.
Status CheckUtf8(std::string_view name, std::string_view value);

// Fails when `value` holds "${", which the server would read as the start of an alert variable.
Status CheckNoAlertVariable(std::string_view name, std::string_view value);

// The server's base URL from the address typed: blanks around it dropped, and the service path
// "/SolarWinds/InformationService/v3/Json" (with or without a trailing "/", in any letter case)
// removed from its end, as people paste it from the server's documentation. Fails unless it
// starts with "http://" or "https://" (in any letter case) and names a host; fails on a port
// outside 1 to 65535, a query, a fragment, and a user name or password before the host (the
// credentials are the user name and password settings; one in the address would be shown
// wherever the address is).
Result<std::string> ServerBaseUrl(std::string_view name, std::string_view typed);

// The Orvella endpoint both actions send to, from the address typed: blanks around it dropped,
// scheme and host in lower case, one trailing "/" dropped. Fails unless it is an http:// or
// https:// address with a valid host (IsValidHost) and, when one is given, a port from 1 to 65535;
// fails on a user name or password before the host (they would be stored in the actions), a
// query or a fragment (the actions add the token as the query), and a path with a character an
// address cannot carry as it is (IsRawUrlPath).
Result<std::string> OrvellaEndpoint(std::string_view name, std::string_view typed);

}  // namespace orvella::settings
