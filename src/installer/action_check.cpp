#include "installer/action_check.h"

#include <nlohmann/json.hpp>

#include "core/case_folding.h"
#include "core/percent_encoding.h"
#include "installer/steps.h"

namespace orvella::installer {
namespace {

constexpr std::string_view kUrlMarker = "/solarwinds/alerts?access_token=";

// The first row listed of `name`, and whether a later row carries the same name.
struct NamedRow {
    const solarwinds::ActionPropertyRow* first = nullptr;
    bool repeated = false;
};

NamedRow findNamed(const std::vector<solarwinds::ActionPropertyRow>& rows, std::string_view name) {
    NamedRow found;
    for (const auto& row : rows) {
        if (!EqualIgnoringAsciiCase(row.PropertyName, name)) continue;
        if (found.first != nullptr) {
            found.repeated = true;
        } else {
            found.first = &row;
        }
    }
    return found;
}

// The URL is this tool's when rebuilding it from its two parts gives it back.
void readUrl(const std::string& url, ActionContents& contents) {
    auto marker = url.rfind(kUrlMarker);
    if (marker == std::string::npos) return;
    std::string endpoint = url.substr(0, marker);
    std::string token = PercentDecode(std::string_view(url).substr(marker + kUrlMarker.size()));
    if (RequestUrl(endpoint, token) != url) return;
    contents.endpoint = std::move(endpoint);
    contents.token = std::move(token);
}

// The body is this tool's when rebuilding it around its app key gives it back byte for byte.
void readBody(const std::string& body, bool reset, ActionContents& contents) {
    auto parsed = nlohmann::json::parse(body, nullptr, false);
    if (!parsed.is_object()) return;
    auto key = parsed.find("app_key");
    if (key == parsed.end() || !key->is_string()) return;
    auto appKey = key->get<std::string>();
    if (RequestBody(solarwinds::JsonStringContent(appKey), reset) != body) return;
    contents.appKey = std::move(appKey);
}

void addName(std::vector<std::string>& names, std::string_view name) {
    names.emplace_back(name);
}

}  // namespace

ActionContents ReadActionContents(const std::vector<solarwinds::ActionPropertyRow>& properties,
                                  bool reset) {
    ActionContents contents;
    for (std::string_view name : ActionPropertyNames()) {
        NamedRow found = findNamed(properties, name);
        if (found.first == nullptr) addName(contents.missing, name);
        if (found.repeated) addName(contents.duplicated, name);
    }
    if (auto url = findNamed(properties, "HttpRequestUrl").first) {
        contents.url = url->PropertyValue;
        readUrl(*contents.url, contents);
    }
    if (auto body = findNamed(properties, "HttpRequestBody").first) {
        contents.body = body->PropertyValue;
        readBody(*contents.body, reset, contents);
    }
    return contents;
}

ExpectedSettings ExpectedFrom(const solarwinds::SolarWindsClient& settings) {
    return {settings.AppKey, settings.APIToken, settings.OrvellaApiUrl};
}

SettingsDrift& SettingsDrift::operator|=(const SettingsDrift& other) {
    appKey |= other.appKey;
    token |= other.token;
    endpoint |= other.endpoint;
    url |= other.url;
    body |= other.body;
    return *this;
}

SettingsDrift CompareAction(const ActionContents& contents, const ExpectedSettings& expected,
                            bool reset) {
    SettingsDrift drift;
    if (contents.url) {
        drift.url = !contents.endpoint;
        if (contents.endpoint && expected.apiUrl) {
            drift.endpoint = *contents.endpoint != EndpointBase(*expected.apiUrl, reset);
        }
        if (contents.token && expected.token) drift.token = *contents.token != *expected.token;
    }
    if (contents.body) {
        drift.body = !contents.appKey;
        if (contents.appKey && expected.appKey) drift.appKey = *contents.appKey != *expected.appKey;
    }
    return drift;
}

std::string DriftMessage(const SettingsDrift& drift) {
    std::vector<std::string_view> parts;
    if (drift.appKey) parts.push_back("app key");
    if (drift.token) parts.push_back("API token");
    if (drift.endpoint) parts.push_back("API URL");
    if (drift.url) parts.push_back("request URL");
    if (drift.body) parts.push_back("request body");
    std::string listed;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) listed += i + 1 == parts.size() ? " and " : ", ";
        listed += parts[i];
    }
    return "Existing Orvella actions were installed with a different " + listed +
           "; run install --replace to replace them";
}

}  // namespace orvella::installer
