/*
 * Builds the script that gives the page its host object, and turns the messages that script posts
 * back into a method index and texts. Both directions work from the same HostObject: the script
 * carries its method names into the page, and decoding looks a posted name up in that list again.
 * A message that fails a check on the way yields nothing, so the caller has no half-decoded call
 * to handle.
 */
#include "window/binding.h"

#include <nlohmann/json.hpp>

#include "window/script_literal.h"

namespace orvella::window {
namespace {

std::string methodNamesArray(const HostObject& object) {
    std::string names = "[";
    for (const auto& method : object.methods) {
        if (names.size() > 1) names += ", ";
        names += ScriptStringLiteral(method.name);
    }
    return names + "]";
}

// The text of one argument, or nothing when it cannot be taken as text.
std::optional<std::string> argumentText(const nlohmann::json& args, std::size_t i) {
    if (i >= args.size() || args[i].is_null()) return std::string();
    if (args[i].is_string()) return args[i].get<std::string>();
    return std::nullopt;
}

std::optional<PostedCall> decode(const nlohmann::json& call, const HostObject& object) {
    if (!call.is_object()) return std::nullopt;
    auto method = call.find("method");
    auto args = call.find("args");
    if (method == call.end() || !method->is_string()) return std::nullopt;
    if (args == call.end() || !args->is_array()) return std::nullopt;
    const auto& name = method->get_ref<const std::string&>();
    for (std::size_t m = 0; m < object.methods.size(); ++m) {
        if (object.methods[m].name != name) continue;
        PostedCall decoded{m, {}};
        // Counts the method's parameters, not the posted arguments, so `args` gets exactly the
        // length `run` expects. For two parameters, ["a"] gives "a" and "", and ["a", "b", 7]
        // gives "a" and "b" without looking at the 7.
        for (std::size_t i = 0; i < object.methods[m].parameters; ++i) {
            auto text = argumentText(*args, i);
            if (!text) return std::nullopt;
            decoded.args.push_back(std::move(*text));
        }
        return decoded;
    }
    return std::nullopt;
}

}  // namespace

std::string PageObjectScript(std::string_view globalName, const HostObject& object,
                             std::string_view postFunction) {
    const std::string name = ScriptStringLiteral(globalName);
    std::string script = "(function () {\n";
    // A second run leaves here. Without this, defineProperty would throw, because the first run
    // made the property non-configurable.
    script += "  if (Object.prototype.hasOwnProperty.call(window, " + name + ")) return;\n";
    script +=
        "  function normalise(value) {\n"
        "    if (typeof value === 'string') return value;\n"
        "    if (value === null || value === undefined) return null;\n"
        "    return { unconvertible: typeof value };\n"
        "  }\n"
        "  var object = {};\n";
    script += "  " + methodNamesArray(object) + ".forEach(function (method) {\n";
    script +=
        "    object[method] = function () {\n"
        "      var args = Array.prototype.map.call(arguments, normalise);\n"
        "      (" +
        std::string(postFunction) +
        ")(JSON.stringify({ method: method, args: args }));\n"
        "    };\n"
        "  });\n";
    // The property is read-only because `writable` is left out, and freezing the object keeps page
    // code from replacing its methods.
    script += "  Object.defineProperty(window, " + name +
              ", { value: Object.freeze(object), enumerable: true });\n";
    script += "})();\n";
    return script;
}

std::optional<PostedCall> DecodePostedCall(std::string_view message, const HostObject& object) {
    // The last argument turns parse exceptions off: malformed text comes back as a discarded value
    // instead.
    auto call = nlohmann::json::parse(message, nullptr, false);
    if (call.is_discarded()) return std::nullopt;
    return decode(call, object);
}

}  // namespace orvella::window
