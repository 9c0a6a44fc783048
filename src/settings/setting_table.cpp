/*
 * Drives the cleaning and checking of settings from one constant table. A face supplies a FieldOf
 * that maps a row to its own storage; CheckSettings walks the rows and CheckSetting rewrites each
 * value in place. The row's shape picks the cleaning, and its member pointer tells FormField which
 * record holds the value.
 */
#include "settings/setting_table.h"

#include <array>

#include "settings/setting_checks.h"

namespace orvella::settings {
namespace {

using installer::OrvellaTarget;
using solarwinds::SolarWindsServer;

// Each row sets exactly one of the two member pointers, which FormField relies on. Row order is
// both the form's order and the order of checking. The array has static storage, so spans and
// pointers into it stay valid.
constexpr std::array<Setting, 6> kSettings = {{
    {"sw_server_url", "SolarWinds Server REST API URL", "ORVELLA_SW_SERVER_URL",
     &SolarWindsServer::URL, nullptr, false, Shape::ServerAddress},
    {"sw_username", "SolarWinds Username", "ORVELLA_SW_USERNAME", &SolarWindsServer::Username,
     nullptr, false, Shape::AsTyped},
    {"sw_password", "SolarWinds Password", "ORVELLA_SW_PASSWORD", &SolarWindsServer::Password,
     nullptr, false, Shape::AsTyped},
    {"ov_app_key", "Orvella App Key", "ORVELLA_OV_APP_KEY", nullptr, &OrvellaTarget::AppKey, true,
     Shape::Trimmed},
    {"ov_api_token", "Orvella Token", "ORVELLA_OV_API_TOKEN", nullptr, &OrvellaTarget::APIToken,
     true, Shape::Trimmed},
    {"ov_api_url", "Orvella API URL", "ORVELLA_OV_API_URL", nullptr, &OrvellaTarget::OrvellaApiUrl,
     true, Shape::Endpoint},
}};

Result<std::string> cleaned(const Setting& setting, std::string_view name, std::string value) {
    switch (setting.shape) {
        case Shape::AsTyped:
            return value;
        case Shape::Trimmed:
            return Trimmed(value);
        case Shape::ServerAddress:
            // A value of blanks alone is returned untrimmed instead of being refused for its
            // missing scheme.
            if (Trimmed(value).empty()) return value;
            return ServerBaseUrl(name, value);
        case Shape::Endpoint:
            if (Trimmed(value).empty()) return value;
            return OrvellaEndpoint(name, value);
    }
    return value;
}

}  // namespace

// `value` is replaced only after every check has passed; a refusal leaves it as it was.
Status CheckSetting(const Setting& setting, std::string_view name, std::string& value) {
    if (Status checked = CheckUtf8(name, value); !checked) return checked;
    if (setting.storedInActions) {
        if (Status checked = CheckNoAlertVariable(name, value); !checked) return checked;
    }
    Result<std::string> clean = cleaned(setting, name, value);
    if (!clean) return std::unexpected(clean.error());
    value = std::move(*clean);
    return {};
}

std::span<const Setting> AllSettings() {
    return kSettings;
}

const Setting* FindSetting(std::string_view option) {
    for (const Setting& setting : kSettings) {
        if (setting.option == option) return &setting;
    }
    return nullptr;
}

// Fields cleaned before the first refusal keep their new values; later ones are not looked at.
Status CheckSettings(const FieldOf& fieldOf) {
    for (const Setting& setting : kSettings) {
        std::optional<SettingField> field = fieldOf(setting);
        // Skips a setting the face does not take, and one it names without giving storage.
        if (!field || field->value == nullptr) continue;
        if (Status checked = CheckSetting(setting, field->name, *field->value); !checked) {
            return checked;
        }
    }
    return {};
}

// The returned pointer leads into `server` or `target`, so both must outlive the field.
SettingField FormField(const Setting& setting, solarwinds::SolarWindsServer& server,
                       installer::OrvellaTarget& target) {
    std::string* value = setting.server ? &(server.*setting.server) : &(target.*setting.target);
    return {"'" + std::string(setting.label) + "'", value};
}

}  // namespace orvella::settings
