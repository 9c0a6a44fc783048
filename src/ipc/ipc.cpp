#include "ipc/ipc.h"

#include <span>
#include <utility>

#include "cmd/failure_hint.h"
#include "cmd/setting_checks.h"
#include "installer/workflows.h"
#include "logging/log.h"
#include "solarwinds/client.h"
#include "window/script_literal.h"
#include "window/shell.h"

namespace orvella::ipc {

void IPC::Ready() {
    logging::Infof("Document is ready...");
    if (ReadyCallback) ReadyCallback();
}

// The page's text is logged as it is, never used as a format.
void IPC::Log(const std::string& message) {
    logging::LogFormat("debug", message);
}

void IPC::SaveConnectionDetails(const std::string& url, const std::string& username,
                                const std::string& password, const std::string& appkey,
                                const std::string& token, const std::string& orvellaApiUrl) {
    solarwinds::SolarWindsClient details;
    details.URL = url;
    details.Username = username;
    details.Password = password;
    details.AppKey = appkey;
    details.APIToken = token;
    details.OrvellaApiUrl = orvellaApiUrl;
    solarwinds::SW = std::move(details);
}

void IPC::Install() {
    Status outcome = CheckFormFields(solarwinds::SW);
    if (outcome) outcome = installer::Install();
    if (View) View->Evaluate(CompletionScript("install", outcome));
}

void IPC::Uninstall() {
    Status outcome = CheckFormFields(solarwinds::SW);
    if (outcome) outcome = installer::Uninstall();
    if (View) View->Evaluate(CompletionScript("uninstall", outcome));
}

window::HostObject IPC::HostObject() {
    using Args = std::vector<std::string>;
    return {{
        {"ready", 0, [this](const Args&) { Ready(); }},
        {"log", 1, [this](const Args& a) { Log(a[0]); }},
        {"saveConnectionDetails", 6,
         [this](const Args& a) { SaveConnectionDetails(a[0], a[1], a[2], a[3], a[4], a[5]); }},
        {"install", 0, [this](const Args&) { Install(); }},
        {"uninstall", 0, [this](const Args&) { Uninstall(); }},
    }};
}

std::string CompletionScript(std::string_view workflow, const Status& outcome) {
    if (outcome) return std::string(workflow) + "Success()";
    std::string arguments = window::ScriptStringLiteral(outcome.error().text);
    if (auto hint = cmd::HintFor(outcome.error())) {
        arguments += ", " + window::ScriptStringLiteral(*hint);
    }
    return std::string(workflow) + "Error(" + arguments + ")";
}

// Named by the form's labels. The page sends its fields as they are: the server address is
// reduced to its base URL here, as on the command line.
Status CheckFormFields(solarwinds::SolarWindsClient& details) {
    const std::pair<std::string_view, const std::string*> fields[] = {
        {"'SolarWinds Server REST API URL'", &details.URL},
        {"'SolarWinds Username'", &details.Username},
        {"'SolarWinds Password'", &details.Password},
        {"'Orvella App Key'", &details.AppKey},
        {"'Orvella Token'", &details.APIToken},
        {"'Orvella API URL'", &details.OrvellaApiUrl},
    };
    for (const auto& [label, value] : fields) {
        if (Status checked = cmd::CheckUtf8(label, *value); !checked) return checked;
    }
    for (const auto& [label, value] : std::span(fields).subspan(3)) {
        if (Status checked = cmd::CheckNoAlertVariable(label, *value); !checked) return checked;
    }
    Result<std::string> base = cmd::ServerBaseUrl(fields[0].first, details.URL);
    if (!base) return std::unexpected(base.error());
    details.URL = *base;
    return {};
}

}  // namespace orvella::ipc
