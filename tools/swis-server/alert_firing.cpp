/*
 * Replaces alert variables in stored text and performs an alert's HTTP request actions. FireAlert
 * asks the state for the actions assigned to the alert and passes each enabled request action to
 * send, which expands the URL, splits it, checks host and method, and only then expands a POST
 * body and contacts the endpoint. Expansion is one recursive pass over the text that evaluates
 * inner variables before the one around them, reading the alert's JSON or querying the state.
 * Failures travel as text inside a Delivery, so one failed request does not keep the following
 * actions from running.
 */
#include "swis-server/alert_firing.h"

#include <array>
#include <cstdio>
#include <optional>

#include <httplib.h>

namespace orvella::swis {
namespace {

using nlohmann::json;

// Strings come out without JSON quotes and null as empty text; numbers, arrays and objects keep
// their JSON form, so 12 gives "12".
std::string valueText(const json& value) {
    if (value.is_null()) return "";
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
    return value.dump();
}

// How the alert variables write a severity: "Critical" for 2 and so on.
std::string severityName(const json& severity) {
    static const std::array<const char*, 5> names = {"Information", "Warning", "Critical",
                                                     "Serious", "Notice"};
    // A whole number outside 0 to 4 falls through to its JSON text, so 7 is written as "7"; a
    // severity stored as a string is used unchanged.
    if (severity.is_number_integer()) {
        auto value = severity.get<std::int64_t>();
        if (value >= 0 && value < static_cast<std::int64_t>(names.size())) return names[value];
    }
    return severity.is_string() ? severity.get<std::string>() : severity.dump();
}

// An empty optional means the alert has no such field, which leaves the variable in the text; a
// field that is present but null gives an empty value instead.
std::optional<std::string> alertingVariable(std::string_view name, const json& alert) {
    auto field = [&](const char* key) -> std::optional<std::string> {
        if (!alert.contains(key)) return std::nullopt;
        return valueText(alert[key]);
    };
    if (EqualsIgnoringCase(name, "Severity")) {
        if (!alert.contains("Severity")) return std::nullopt;
        return severityName(alert["Severity"]);
    }
    // These two variable names differ from the alert's own keys, so they are mapped before the
    // general search. When the mapped key is missing, the search below is not tried.
    if (EqualsIgnoringCase(name, "AlertName")) return field("Name");
    if (EqualsIgnoringCase(name, "AlertDescription")) return field("Description");
    // JSON keys are case-sensitive while variable names are not, hence the walk over all fields
    // instead of a direct lookup.
    for (auto it = alert.begin(); it != alert.end(); ++it) {
        if (EqualsIgnoringCase(it.key(), name)) return valueText(it.value());
    }
    return std::nullopt;
}

std::optional<std::string> swqlVariable(std::string_view text, const SwisState& state) {
    auto query = ParseSwql(text);
    if (!query) return std::nullopt;
    auto answer = state.Query(*query, json::object());
    if (!answer) return std::nullopt;
    const json& rows = (*answer)["results"];
    // A query without rows gives an empty value, as the server's variables do.
    if (rows.empty()) return std::string();
    const json& row = rows[0];
    // The JSON object keeps its keys sorted by name, so the first selected column has to be found
    // by its key: for a query selecting Name and then Caption, row.begin() would be Caption. The
    // sorted order only decides when the query lists no items.
    if (!query->items.empty()) return valueText(row.value(query->items[0].key, json()));
    return row.empty() ? std::string() : valueText(row.begin().value());
}

// The value of one variable, given the text between "${" and "}" with inner variables expanded.
std::optional<std::string> evaluate(std::string_view body, const json& alert,
                                    const SwisState& state) {
    constexpr std::string_view context = "N=";
    // For "N=Alerting;M=AlertName" the separator is found at 10, so the kind is the 8 characters
    // from 2, "Alerting", and the name starts at 13. The name runs to the end, so a query may
    // itself contain ";M=".
    auto separator = body.find(";M=");
    if (body.substr(0, context.size()) != context || separator == std::string_view::npos)
        return std::nullopt;
    std::string_view kind = body.substr(context.size(), separator - context.size());
    std::string_view name = body.substr(separator + 3);
    if (EqualsIgnoringCase(kind, "Alerting")) return alertingVariable(name, alert);
    if (EqualsIgnoringCase(kind, "SWQL")) return swqlVariable(name, state);
    return std::nullopt;
}

// Holds views and references to its arguments, so it must not outlive them. An object serves one
// run, because pos_ is not reset.
class Expander {
  public:
    Expander(std::string_view text, const json& alert, const SwisState& state)
        : text_(text), alert_(alert), state_(state) {}

    std::string run() { return expandUntil(false); }

  private:
    // Copies text up to the end, or up to the "}" closing the variable being read when `inner`,
    // replacing every variable on the way.
    std::string expandUntil(bool inner) {
        std::string out;
        while (pos_ < text_.size()) {
            if (text_.compare(pos_, 2, "${") == 0) {
                pos_ += 2;
                // The nested call shares pos_ and stops on the closing brace without consuming it.
                // On return, pos_ below the text's size therefore means the variable was closed,
                // and pos_ at the end means it was not.
                std::string body = expandUntil(true);
                if (pos_ < text_.size()) {
                    ++pos_;  // the closing brace
                    auto value = evaluate(body, alert_, state_);
                    // An unresolved variable is put back with its braces, but variables inside it
                    // have already been replaced in body. The result goes straight to the output
                    // and is not scanned again.
                    out += value ? *value : "${" + body + "}";
                } else {
                    // The text ended inside the variable, so the opening mark is restored and no
                    // closing brace is invented.
                    out += "${" + body;
                }
            } else if (inner && text_[pos_] == '}') {
                return out;
            } else {
                out += text_[pos_++];
            }
        }
        return out;
    }

    std::string_view text_;
    const json& alert_;
    const SwisState& state_;
    std::size_t pos_ = 0;
};

struct Target {
    std::string scheme;
    std::string host;
    int port = 0;
    std::string pathAndQuery;
};

std::optional<Target> parseUrl(const std::string& url) {
    Target target;
    auto schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) return std::nullopt;
    target.scheme = url.substr(0, schemeEnd);
    if (!EqualsIgnoringCase(target.scheme, "http") && !EqualsIgnoringCase(target.scheme, "https"))
        return std::nullopt;
    auto hostStart = schemeEnd + 3;
    auto pathStart = url.find_first_of("/?", hostStart);
    std::string authority = url.substr(hostStart, pathStart - hostStart);
    target.pathAndQuery = pathStart == std::string::npos ? "/" : url.substr(pathStart);
    // A request target has to start with a slash, also when the query follows the host directly.
    if (target.pathAndQuery[0] == '?') target.pathAndQuery.insert(0, "/");
    bool https = EqualsIgnoringCase(target.scheme, "https");
    target.port = https ? 443 : 80;
    auto colon = authority.rfind(':');
    // A colon with a "]" after it belongs to an IPv6 address. "[::1]" thus keeps the default port,
    // while "[::1]:8080" is split at its last colon. The brackets stay in the host, which is the
    // form isLoopback compares.
    if (colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
        try {
            target.port = std::stoi(authority.substr(colon + 1));
        } catch (const std::exception&) {
            return std::nullopt;
        }
        authority.resize(colon);
    }
    target.host = authority;
    return target;
}

bool isLoopback(const std::string& host) {
    return host == "127.0.0.1" || EqualsIgnoringCase(host, "localhost") || host == "[::1]";
}

// Characters that may not stand in a request line are percent-encoded, as HTTP client libraries
// do with a URL they are given; everything else is sent as stored.
std::string requestTarget(const std::string& pathAndQuery) {
    std::string out;
    // The unsigned type keeps bytes from 0x80 up positive, so byte 0xC3 becomes "%C3". A "%" is
    // not in the list, so sequences that are already encoded pass through unchanged.
    for (unsigned char c : pathAndQuery) {
        if (c <= 0x20 || c >= 0x7f || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' ||
            c == '`' || c == '{' || c == '|' || c == '}') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Every early return leaves status at 0 and sets error. An answer of any status, including 404,
// counts as delivered here and leaves error empty.
Delivery send(const ActionToRun& run, const json& alert, const SwisState& state) {
    Delivery delivery;
    delivery.actionId = run.action.ActionID;
    auto property = [&](const char* name) {
        auto it = run.properties.find(name);
        return it == run.properties.end() ? std::string() : it->second;
    };
    delivery.url = ExpandAlertVariables(property("HttpRequestUrl"), alert, state);
    auto target = parseUrl(delivery.url);
    if (!target) {
        delivery.error = "not an http or https URL";
        return delivery;
    }
    // The check runs on the expanded URL, so a host that comes from a variable is judged by its
    // final value.
    if (!isLoopback(target->host)) {
        delivery.error = "refused: only loopback hosts are contacted";
        return delivery;
    }
    std::string method = property("HttpRequestMethod");
    // The stored method may be a number or a word: "1" or GET, "2" or POST. A missing property
    // reads as empty text and is refused as unsupported.
    bool post = method == "2" || EqualsIgnoringCase(method, "POST");
    if (!post && method != "1" && !EqualsIgnoringCase(method, "GET")) {
        delivery.error = "unsupported HttpRequestMethod " + method;
        return delivery;
    }
    httplib::Client client(target->scheme + "://" + target->host + ":" +
                           std::to_string(target->port));
    // A stand-in endpoint on loopback has no certificate anyone could trust.
    client.enable_server_certificate_verification(false);
    // requestTarget has already encoded the path; encoding it again in the client could change
    // what is sent.
    client.set_url_encode(false);
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    std::string path = requestTarget(target->pathAndQuery);
    std::string contentType = property("ContentType");
    if (contentType.empty()) contentType = "text/plain";
    httplib::Result result =
        post ? client.Post(path.c_str(),
                           ExpandAlertVariables(property("HttpRequestBody"), alert, state),
                           contentType.c_str())
             : client.Get(path.c_str());
    if (!result) {
        delivery.error = "no answer: " + httplib::to_string(result.error());
        return delivery;
    }
    delivery.status = result->status;
    return delivery;
}

}  // namespace

std::string ExpandAlertVariables(std::string_view text, const json& alert, const SwisState& state) {
    return Expander(text, alert, state).run();
}

std::vector<Delivery> FireAlert(const SwisState& state, const json& alert,
                                std::string_view category) {
    std::vector<Delivery> deliveries;
    // An alert without an AlertID is looked up as 0.
    auto alertId = alert.value("AlertID", std::int64_t{0});
    for (const auto& run : state.AssignedActions(alertId, category)) {
        if (!run.action.Enabled || !EqualsIgnoringCase(run.action.ActionTypeID, "SendHttpRequest"))
            continue;
        deliveries.push_back(send(run, alert, state));
    }
    return deliveries;
}

json DeliveriesToJson(const std::vector<Delivery>& deliveries) {
    // Starting from an explicit array makes an empty list come out as [] and not as null.
    json list = json::array();
    for (const auto& d : deliveries) {
        json entry = {{"action_id", d.actionId}, {"url", d.url}, {"status", d.status}};
        if (!d.error.empty()) entry["error"] = d.error;
        list.push_back(std::move(entry));
    }
    return list;
}

}  // namespace orvella::swis
