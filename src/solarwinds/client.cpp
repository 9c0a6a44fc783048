// The request convention every SWIS operation follows, and the decoding rules of its answers.
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "core/base64.h"
#include "core/case_folding.h"
#include "logging/log.h"
#include "solarwinds/client.h"
#include "solarwinds/https_transport.h"
#include "solarwinds/request.h"

namespace orvella::solarwinds {
namespace detail {
namespace {

constexpr std::string_view kServicePath = "/SolarWinds/InformationService/v3/Json/";

const nlohmann::json* member(const nlohmann::json& row, std::string_view key) {
    if (auto exact = row.find(key); exact != row.end()) return &*exact;
    for (const auto& [name, value] : row.items()) {
        if (EqualIgnoringAsciiCase(name, key)) return &value;
    }
    return nullptr;
}

}  // namespace

std::string ServiceUrl(std::string_view base, std::string_view path) {
    return fmt::format("{}{}{}", base, kServicePath, path);
}

std::string QueryUrl(std::string_view base, std::string_view swql) {
    std::string encoded;
    for (char c : swql) {
        if (c == ' ') {
            encoded += "%20";
        } else {
            encoded += c;
        }
    }
    return ServiceUrl(base, "Query?query=" + encoded);
}

std::string BasicAuthorization(std::string_view user, std::string_view password) {
    return "Basic " + Base64(fmt::format("{}:{}", user, password));
}

Result<std::string> Send(const SolarWindsClient& client, std::string_view stage,
                         std::string_view method, std::string url,
                         std::optional<std::string> body) {
    transport::Request request{method, std::move(url),
                               BasicAuthorization(client.Username, client.Password),
                               std::move(body)};
    auto response = client.Carrier().Exchange(request);
    if (!response) {
        const auto& failure = response.error();
        logging::Debugf("SWIS %s request (during %s) failed: %s", std::string(method),
                        std::string(stage), failure.cause);
        if (failure.kind == transport::Failure::Kind::UnparsableUrl) {
            return Fail(fmt::format("Error forming request to SolarWinds (during {})", stage));
        }
        return Fail(fmt::format("Cannot reach SolarWinds server (during {})", stage));
    }
    if (response->status != 200) {
        logging::Debugf("SWIS %s request (during %s) answered with HTTP status %d",
                        std::string(method), std::string(stage), response->status);
        return Fail(
            fmt::format("SolarWinds server returned an invalid response (during {})", stage));
    }
    return std::move(response->body);
}

std::optional<nlohmann::json> ReadJsonValue(std::string_view body) {
    try {
        std::istringstream stream{std::string(body)};
        nlohmann::json value;
        stream >> value;  // reads one value and leaves whatever follows it
        return value;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

std::int64_t IntegerMember(const nlohmann::json& row, std::string_view key) {
    const nlohmann::json* value = member(row, key);
    if (value == nullptr) return 0;
    if (value->is_number_unsigned()) {
        auto number = value->get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return 0;
        }
        return static_cast<std::int64_t>(number);
    }
    if (value->is_number_integer()) return value->get<std::int64_t>();
    return 0;
}

std::string TextMember(const nlohmann::json& row, std::string_view key) {
    const nlohmann::json* value = member(row, key);
    if (value == nullptr || !value->is_string()) return {};
    return value->get<std::string>();
}

std::string DecodeCreatedUri(std::string_view body) {
    auto value = ReadJsonValue(body);
    if (!value || !value->is_string()) return {};
    return value->get<std::string>();
}

}  // namespace detail

std::string JsonStringContent(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '"':
                escaped += "\\\"";
                break;
            case '\\':
                escaped += "\\\\";
                break;
            case '\n':
                escaped += "\\n";
                break;
            case '\r':
                escaped += "\\r";
                break;
            case '\t':
                escaped += "\\t";
                break;
            case '\b':
                escaped += "\\b";
                break;
            case '\f':
                escaped += "\\f";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    escaped += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
                } else {
                    escaped += c;
                }
        }
    }
    return escaped;
}

Transport& SolarWindsClient::Carrier() const {
    return transport != nullptr ? *transport : ProcessHttps();
}

Status SolarWindsClient::DeleteResource(const std::string& uri) const {
    auto answer = detail::Send(*this, "resource deletion", "DELETE", detail::ServiceUrl(URL, uri));
    if (!answer) return std::unexpected(answer.error());
    return {};
}

}  // namespace orvella::solarwinds
