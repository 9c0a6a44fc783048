/*
 * Turns the rows read of one action into a verdict and words that verdict as sentences.
 * JudgeAction drives it: the stored URL and body are first taken apart into endpoint, token and
 * app key, then these are compared with the expected settings, and the assignments are counted
 * against the alert definitions. A stored value is recognized by rebuilding it from its parts and
 * comparing the result with the original. The problem lists are made later from the finished
 * verdict alone, and one table of drift words serves both the merging and the naming of
 * differences.
 */
#include "installer/action_check.h"

#include <algorithm>
#include <array>
#include <map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/case_folding.h"
#include "core/percent_encoding.h"
#include "core/url_syntax.h"
#include "installer/alert_actions.h"
#include "installer/endpoint.h"

namespace orvella::installer {
namespace {

// The fixed text between endpoint and token, by which a stored URL is split.
constexpr std::string_view kUrlMarker = "/solarwinds/alerts?access_token=";

// The first row listed of `name`, and whether a later row carries the same name.
struct NamedRow {
    // Points into the searched rows, so it is valid only while that vector is unchanged; null when
    // no row matches.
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

// `text` with the line ends this tool writes: every CR LF and lone CR made a LF, and none after
// the last line.
std::string toolLineEnds(std::string_view text) {
    // A CR before a LF is dropped and the LF copied on the next turn; a CR elsewhere becomes a LF
    // itself. So "a\r\nb\rc\n" becomes "a\nb\nc\n", and the trailing LF is then removed.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
        } else if (i + 1 == text.size() || text[i + 1] != '\n') {
            out += '\n';
        }
    }
    while (out.ends_with('\n')) out.pop_back();
    return out;
}

// The URL is this tool's when rebuilding it from its two parts gives it back.
bool readUrlAsIs(const std::string& url, ActionContents& contents) {
    auto marker = url.rfind(kUrlMarker);
    if (marker == std::string::npos) return false;
    std::string endpoint = url.substr(0, marker);
    std::string token = PercentDecode(std::string_view(url).substr(marker + kUrlMarker.size()));
    // Decoding accepts more spellings than RequestUrl writes, so a token escaped in another way
    // fails here. The contents are filled in only after this test, which leaves them untouched for
    // a second attempt.
    if (RequestUrl(endpoint, token) != url) return false;
    contents.endpoint = std::move(endpoint);
    contents.token = std::move(token);
    return true;
}

// This tool's URL holds no line end at all.
void readUrl(const std::string& url, ActionContents& contents) {
    if (readUrlAsIs(url, contents)) return;
    std::string oneLine = url;
    std::erase_if(oneLine, [](char c) { return c == '\r' || c == '\n'; });
    // The second reading is tried only when removing line ends changed something, as the same text
    // would fail again. The flag is set only if that reading succeeds; otherwise endpoint and
    // token stay unset.
    contents.urlLineEnds = oneLine != url && readUrlAsIs(oneLine, contents);
}

// The body is this tool's when rebuilding it around its app key gives it back byte for byte.
bool readBodyAsIs(const std::string& body, bool reset, ActionContents& contents) {
    // With exceptions turned off, malformed JSON gives a discarded value, which is not an object
    // and so fails the next test.
    auto parsed = nlohmann::json::parse(body, nullptr, false);
    if (!parsed.is_object()) return false;
    auto key = parsed.find("app_key");
    if (key == parsed.end() || !key->is_string()) return false;
    auto appKey = key->get<std::string>();
    // The key was unescaped by the parser and must be escaped again before the body is rebuilt.
    // Comparing whole bodies also rejects added members, another member order or other spacing,
    // which looking up the app key alone would let through.
    if (RequestBody(solarwinds::JsonStringContent(appKey), reset) != body) return false;
    contents.appKey = std::move(appKey);
    return true;
}

void readBody(const std::string& body, bool reset, ActionContents& contents) {
    if (readBodyAsIs(body, reset, contents)) return;
    // Relining is tried only after the exact reading fails, so a body already in this tool's form
    // never gets the line end flag.
    std::string relined = toolLineEnds(body);
    contents.bodyLineEnds = relined != body && readBodyAsIs(relined, reset, contents);
}

void addName(std::vector<std::string>& names, std::string_view name) {
    names.emplace_back(name);
}

}  // namespace

ActionContents ReadActionContents(const std::vector<solarwinds::ActionPropertyRow>& properties,
                                  bool reset) {
    ActionContents contents;
    for (const PropertyDefinition& property : kActionProperties) {
        // A repeated property is reported by name, but its value is taken from the first row, here
        // and in differingFixed alike.
        NamedRow found = findNamed(properties, property.name);
        if (found.first == nullptr) addName(contents.missing, property.name);
        if (found.repeated) addName(contents.duplicated, property.name);
    }
    // A row that is present but cannot be read leaves the URL set and the endpoint unset.
    // CompareAction relies on that difference to tell a foreign value from a missing property.
    if (auto url = findNamed(properties, kRequestUrlProperty).first) {
        contents.url = url->PropertyValue;
        readUrl(*contents.url, contents);
    }
    if (auto body = findNamed(properties, kRequestBodyProperty).first) {
        contents.body = body->PropertyValue;
        readBody(*contents.body, reset, contents);
    }
    return contents;
}

ExpectedSettings ExpectedFrom(const OrvellaTarget& target, EmptySetting empty) {
    auto expected = [empty](const std::string& value) -> std::optional<std::string> {
        // No value turns the comparison off in CompareAction, while an empty string is compared
        // like any other. With an empty app key and a stored "k1", Compared yields drift and
        // NotGiven yields none.
        if (value.empty() && empty == EmptySetting::NotGiven) return std::nullopt;
        return value;
    };
    return {expected(target.AppKey), expected(target.APIToken), expected(target.OrvellaApiUrl)};
}

namespace {

// What can drift, each with the words that name it: the three settings first, then what is not
// in this tool's form.
struct DriftWord {
    // A pointer to member lets the same row read a flag in driftedWords and set it in operator|=.
    bool SettingsDrift::*drifted;
    std::string_view words;
};
constexpr std::array<DriftWord, 6> kDriftWords{{
    {&SettingsDrift::appKey, "app key"},
    {&SettingsDrift::token, "API token"},
    {&SettingsDrift::endpoint, "API URL"},
    {&SettingsDrift::url, "request URL"},
    {&SettingsDrift::body, "request body"},
    {&SettingsDrift::actionType, "action type"},
}};
// Counts the leading rows of kDriftWords that are settings; a setting added there must stand
// before "request URL" and raise this number. listProblems uses it to stop before the form and
// type rows.
constexpr std::size_t kDriftedSettings = 3;

// The words of what drifted among the first `kinds` of kDriftWords.
std::vector<std::string> driftedWords(const SettingsDrift& drift, std::size_t kinds) {
    std::vector<std::string> words;
    for (std::size_t i = 0; i < kinds; ++i) {
        if (drift.*kDriftWords[i].drifted) words.emplace_back(kDriftWords[i].words);
    }
    return words;
}

}  // namespace

SettingsDrift& SettingsDrift::operator|=(const SettingsDrift& other) {
    // Flags are reached through the table, so a new flag needs a row there to be merged and named,
    // and a term in Any() as well.
    for (const DriftWord& kind : kDriftWords) this->*kind.drifted |= other.*kind.drifted;
    return *this;
}

SettingsDrift CompareAction(const ActionContents& contents, const ExpectedSettings& expected,
                            bool /*reset*/) {
    SettingsDrift drift;
    if (contents.url) {
        // A URL that could not be split has no endpoint or token to compare, so it counts as one
        // difference of form rather than as differing settings.
        drift.url = !contents.endpoint;
        if (contents.endpoint && expected.apiUrl) {
            // Endpoints are compared by SameEndpoint rather than as text, since the expected one
            // is as given and the stored one as written.
            drift.endpoint = !SameEndpoint(*contents.endpoint, *expected.apiUrl);
        }
        if (contents.token && expected.token) drift.token = *contents.token != *expected.token;
    }
    if (contents.body) {
        drift.body = !contents.appKey;
        if (contents.appKey && expected.appKey) drift.appKey = *contents.appKey != *expected.appKey;
    }
    return drift;
}

// Needs at least one flag set, or the sentence names nothing. Three parts are joined as "app key,
// API token and request body": a comma before the second and "and" before the last.
std::string DriftMessage(const SettingsDrift& drift) {
    std::vector<std::string> parts = driftedWords(drift, kDriftWords.size());
    std::string listed;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) listed += i + 1 == parts.size() ? " and " : ", ";
        listed += parts[i];
    }
    return "Existing Orvella actions were installed with a different " + listed +
           "; run install --replace to replace them";
}

namespace {

// Adds the row to the coverage's list of missing or duplicated alert definitions, or counts it
// beyond the listed ones.
template <class Item>
void listOrCount(std::vector<Item>& listed, std::size_t& more, Item item) {
    // The full number is the list's size plus the counter: 12 missing definitions give 10 listed
    // and 2 more.
    if (listed.size() < Coverage::kListed) {
        listed.push_back(std::move(item));
    } else {
        ++more;
    }
}

Coverage coverageOf(const ActionReading& reading, std::string_view category,
                    const std::vector<AlertRef>& alerts) {
    Coverage coverage;
    coverage.total = alerts.size();
    // The alert definition of each alerting assignment, sorted: a flat list rather than a map, as
    // tens of thousands of tree nodes would be most of a large install's memory.
    std::vector<std::int64_t> assigned;
    for (const auto& row : reading.assignments) {
        // The category keeps trigger and reset assignments apart, so one kind cannot cover for the
        // other.
        if (row.ActionID != reading.actionId || row.CategoryType != category) continue;
        if (row.EnvironmentType == kAlertingEnvironment) {
            assigned.push_back(row.ParentID);
        } else {
            ++coverage.otherEnvironment;
        }
    }
    std::ranges::sort(assigned);
    for (const auto& alert : alerts) {
        // The binary search needs the sorted list, and the width of the equal range is the number
        // of assignments. With assigned IDs 3, 5, 5 and alerts 3, 4, 5, alert 4 is missing, 5 is a
        // duplicate, and coverage is 2 of 3. An assigned ID that matches none of the alerts is not
        // counted.
        const std::size_t count = std::ranges::equal_range(assigned, alert.id).size();
        if (count == 0) {
            listOrCount(coverage.missing, coverage.moreMissing, alert);
            continue;
        }
        ++coverage.assigned;
        if (count > 1) {
            listOrCount(coverage.duplicates, coverage.moreDuplicates,
                        Coverage::Duplicate{alert, count});
        }
    }
    return coverage;
}

std::vector<std::string> differingFixed(const std::vector<solarwinds::ActionPropertyRow>& rows) {
    std::vector<std::string> names;
    for (const PropertyDefinition& property : kActionProperties) {
        if (property.source != PropertySource::Fixed) continue;
        const auto* row = findNamed(rows, property.name).first;
        // An absent property is skipped here because ReadActionContents already lists it as
        // missing. Values are compared exactly, letter case included, though names are not.
        if (row != nullptr && row->PropertyValue != property.fixedValue) {
            names.emplace_back(property.name);
        }
    }
    return names;
}

// The host of an endpoint's "host[:port]".
std::string_view hostWithoutPort(std::string_view hostAndPort) {
    // A closing bracket means an IPv6 address without a port, whose own colons must not be cut at:
    // "[::1]" stays whole, while "[::1]:8080" becomes "[::1]". Without any colon, rfind gives npos
    // and substr returns the whole text.
    if (hostAndPort.ends_with(']')) return hostAndPort;
    return hostAndPort.substr(0, hostAndPort.rfind(':'));
}

// Why the server can send no request to `url`, as the end of "sends to a URL ..."; empty when it
// can.
std::string urlFault(std::string_view url) {
    // The checks go from the outside in, and the first that fails gives the answer. The URL is
    // taken as stored, so one that is not in this tool's form is judged too.
    std::optional<Endpoint> endpoint = EndpointOf(url);
    if (!endpoint) return "without a scheme or host";
    std::string scheme = AsciiLowerCase(endpoint->scheme);
    if (scheme != "http" && scheme != "https") return "whose scheme is not http or https";
    if (!IsValidHost(hostWithoutPort(endpoint->host))) return "whose host is not valid";
    return {};
}

std::string joined(const std::vector<std::string>& names, std::string_view separator) {
    return fmt::format("{}", fmt::join(names, separator));
}

bool lacks(const ActionContents& contents, std::string_view name) {
    return std::ranges::find(contents.missing, name) != contents.missing.end();
}

void addRequestProblems(const ActionVerdict& verdict, std::string_view title,
                        std::vector<std::string>& problems) {
    const ActionContents& contents = verdict.contents;
    // An absent URL is already reported among the missing properties, so nothing more is said of
    // it; the body below is treated the same way.
    if (!lacks(contents, kRequestUrlProperty)) {
        if (!contents.endpoint) {
            problems.push_back(fmt::format("{} sends to a URL this tool does not write", title));
        } else if (contents.urlLineEnds) {
            problems.push_back(fmt::format("{} has line ends in its request URL", title));
        }
        // Independent of the test above: a foreign URL with the scheme "ftp" gives two problems,
        // one for its form and one for its scheme.
        if (!verdict.urlFault.empty()) {
            problems.push_back(fmt::format("{} sends to a URL {}", title, verdict.urlFault));
        }
        // The token is present but empty when the stored URL ends right after "access_token=".
        if (contents.token && contents.token->empty()) {
            problems.push_back(fmt::format("{} sends an empty access token", title));
        }
    }
    if (!lacks(contents, kRequestBodyProperty)) {
        if (contents.appKey && contents.appKey->empty()) {
            problems.push_back(fmt::format("{} sends an empty app key", title));
        }
        if (!contents.appKey) {
            problems.push_back(fmt::format("{} sends a body this tool does not write", title));
        } else if (contents.bodyLineEnds) {
            problems.push_back(fmt::format(
                "{} has other line ends in its request body than this tool writes", title));
        }
    }
}

void addCoverageProblems(const Coverage& coverage, std::string_view title, bool deliveryOnly,
                         std::vector<std::string>& problems) {
    if (coverage.assigned < coverage.total) {
        problems.push_back(fmt::format("{} is assigned to {} of {} alert definitions", title,
                                       coverage.assigned, coverage.total));
    }
    // Duplicates do not stop delivery, so the shorter list ends with the shortfall.
    if (deliveryOnly) return;
    // Adds the definitions beyond the listed ones, so the number is complete even when the list is
    // cut at ten. It counts definitions, not surplus assignments.
    if (std::size_t duplicated = coverage.duplicates.size() + coverage.moreDuplicates) {
        problems.push_back(fmt::format("{} is assigned more than once to {} alert definition{}",
                                       title, duplicated, duplicated == 1 ? "" : "s"));
    }
}

}  // namespace

ActionVerdict JudgeAction(const ActionReading& reading, bool reset,
                          const ExpectedSettings& expected, const std::vector<AlertRef>& alerts) {
    ActionVerdict verdict;
    verdict.enabled = reading.enabled;
    verdict.actionType = reading.actionType;
    verdict.httpRequest = EqualIgnoringAsciiCase(reading.actionType, kHttpActionType);
    // The contents must be read before the URL fault and the drift, which are both derived from
    // them.
    verdict.contents = ReadActionContents(reading.properties, reset);
    verdict.differingFixed = differingFixed(reading.properties);
    if (verdict.contents.url) verdict.urlFault = urlFault(*verdict.contents.url);
    verdict.drift = CompareAction(verdict.contents, expected, reset);
    verdict.coverage = coverageOf(reading, solarwinds::AssignmentCategory(reset), alerts);
    return verdict;
}

std::vector<std::string> ActionVerdict::Problems(std::string_view title) const {
    return listProblems(title, false);
}

std::vector<std::string> ActionVerdict::DeliveryProblems(std::string_view title) const {
    return listProblems(title, true);
}

// Builds both public lists, so they share wording and order and differ only in the two kinds of
// duplicates that deliveryOnly leaves out.
std::vector<std::string> ActionVerdict::listProblems(std::string_view title,
                                                     bool deliveryOnly) const {
    std::vector<std::string> problems;
    if (!enabled) problems.push_back(fmt::format("{} is disabled", title));
    if (!httpRequest) {
        problems.push_back(fmt::format("{} is not an HTTP request action (its type is \"{}\")",
                                       title, actionType));
    }
    if (!contents.missing.empty()) {
        problems.push_back(
            fmt::format("{} lacks properties: {}", title, joined(contents.missing, ", ")));
    }
    if (!deliveryOnly && !contents.duplicated.empty()) {
        problems.push_back(fmt::format("{} has properties more than once: {}", title,
                                       joined(contents.duplicated, ", ")));
    }
    if (!differingFixed.empty()) {
        problems.push_back(fmt::format("{} has properties this tool does not write: {}", title,
                                       joined(differingFixed, ", ")));
    }
    addRequestProblems(*this, title, problems);
    // Only the three settings are named here: a foreign URL or body is already reported by
    // addRequestProblems, and a wrong action type by the httpRequest test.
    std::vector<std::string> drifted = driftedWords(drift, kDriftedSettings);
    if (!drifted.empty()) {
        problems.push_back(
            fmt::format("{} was installed with a different {}", title, joined(drifted, " and ")));
    }
    addCoverageProblems(coverage, title, deliveryOnly, problems);
    return problems;
}

}  // namespace orvella::installer
