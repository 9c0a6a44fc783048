#include "swis-server/swis_data.h"

#include <algorithm>

#include "swis-server/swql.h"

namespace orvella::swis {

Failure BadRequest(std::string message) {
    return {FailureKind::BadRequest, std::move(message)};
}

Failure UnknownUri(std::string_view uri) {
    return {FailureKind::UnknownUri, "Entity " + std::string(uri) + " does not exist"};
}

const json* Member(const json& object, std::string_view name) {
    if (!object.is_object()) return nullptr;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (EqualsIgnoringCase(it.key(), name)) return &it.value();
    }
    return nullptr;
}

Outcome<std::string> RequiredText(const json& object, std::string_view name) {
    const json* value = Member(object, name);
    if (!value || !value->is_string()) {
        return std::unexpected(
            BadRequest("Property " + std::string(name) + " is required and must be a string"));
    }
    return value->get<std::string>();
}

Outcome<std::int64_t> RequiredInteger(const json& object, std::string_view name) {
    const json* value = Member(object, name);
    if (value && value->is_number_integer()) return value->get<std::int64_t>();
    if (value && value->is_string()) {
        auto number = SwqlNumber(*value);
        if (number && *number == static_cast<double>(static_cast<std::int64_t>(*number)))
            return static_cast<std::int64_t>(*number);
    }
    return std::unexpected(
        BadRequest("Property " + std::string(name) + " is required and must be an integer"));
}

Outcome<void> OnlyKnownMembers(const json& object, const std::vector<std::string_view>& known,
                               std::string_view entity) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool found = std::any_of(known.begin(), known.end(), [&](std::string_view name) {
            return EqualsIgnoringCase(name, it.key());
        });
        if (!found) {
            return std::unexpected(
                BadRequest("Property " + it.key() + " cannot be set on " + std::string(entity)));
        }
    }
    return {};
}

std::string StoredText(const json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

Outcome<void> ApplyActionMembers(const json& properties, Action& action) {
    if (const json* v = Member(properties, "ActionTypeID")) {
        if (!v->is_string()) return std::unexpected(BadRequest("ActionTypeID must be a string"));
        action.ActionTypeID = v->get<std::string>();
    }
    if (const json* v = Member(properties, "Title")) {
        if (!v->is_string()) return std::unexpected(BadRequest("Title must be a string"));
        action.Title = v->get<std::string>();
    }
    if (const json* v = Member(properties, "Description")) {
        if (!v->is_string() && !v->is_null())
            return std::unexpected(BadRequest("Description must be a string"));
        action.Description = *v;
    }
    if (const json* v = Member(properties, "Enabled")) {
        if (!v->is_boolean()) return std::unexpected(BadRequest("Enabled must be a boolean"));
        action.Enabled = v->get<bool>();
    }
    if (const json* v = Member(properties, "SortOrder")) {
        if (!v->is_number_integer() && !v->is_null())
            return std::unexpected(BadRequest("SortOrder must be an integer"));
        action.SortOrder = *v;
    }
    return {};
}

}  // namespace orvella::swis
