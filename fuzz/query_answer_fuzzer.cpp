// Feeds arbitrary bodies to the decoders of SWIS query and creation answers: whatever a server
// sends, decoding must neither crash nor throw, and the rows read in place must be those a reading
// of the whole document gives under the same rules (the first value only; a "results" array, the
// last of repeated keys; a member by its exact key, else the first key in byte order that differs
// only in letter case).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/case_folding.h"
#include "solarwinds/request.h"

using namespace orvella;
using namespace orvella::solarwinds;
using namespace orvella::solarwinds::detail;
using nlohmann::json;

namespace {

std::optional<json> wholeDocument(std::string_view body) {
    try {
        std::istringstream stream{std::string(body)};
        json value;
        stream >> value;
        return value;
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

const json* member(const json& row, std::string_view key) {
    if (auto exact = row.find(key); exact != row.end()) return &*exact;
    for (const auto& [name, value] : row.items()) {
        if (EqualIgnoringAsciiCase(name, key)) return &value;
    }
    return nullptr;
}

std::int64_t integerOf(const json* value) {
    if (value == nullptr) return 0;
    if (value->is_number_unsigned()) {
        auto number = value->get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return 0;
        return static_cast<std::int64_t>(number);
    }
    return value->is_number_integer() ? value->get<std::int64_t>() : 0;
}

std::string textOf(const json* value) {
    return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

bool flagOf(const json* value) {
    if (value == nullptr) return false;
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_string()) return EqualIgnoringAsciiCase(value->get<std::string>(), "true");
    return value->is_number() && *value != 0;
}

// The rows of the whole document, or nothing when it is no query answer.
std::optional<std::vector<json>> rowsOf(std::string_view body) {
    auto document = wholeDocument(body);
    if (!document || !document->is_object()) return std::nullopt;
    auto results = document->find("results");
    if (results == document->end() || !results->is_array()) return std::nullopt;
    return results->get<std::vector<json>>();
}

void check(bool agrees) {
    if (!agrees) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    auto expected = rowsOf(body);
    auto definitions = DecodeAlertDefinitions(body);
    auto actions = DecodeActions(body);
    check(expected.has_value() == definitions.has_value() &&
          expected.has_value() == actions.has_value());
    check(DecodeAlerts(body).has_value() == expected.has_value() &&
          DecodeActionProperties(body).has_value() == expected.has_value() &&
          DecodeActionAssignments(body).has_value() == expected.has_value());
    if (expected) {
        check(definitions->Results.size() == expected->size() &&
              actions->Results.size() == expected->size());
        for (std::size_t i = 0; i < expected->size(); ++i) {
            const json& row = (*expected)[i];
            bool object = row.is_object();
            const auto& definition = definitions->Results[i];
            check(definition.AlertID == (object ? integerOf(member(row, "AlertID")) : 0));
            check(definition.Name == (object ? textOf(member(row, "Name")) : ""));
            const auto& action = actions->Results[i];
            check(action.URI == (object ? textOf(member(row, "Uri")) : ""));
            check(action.Enabled == (object && flagOf(member(row, "Enabled"))));
        }
    }
    DecodeCreatedUri(body);
    return 0;
}
