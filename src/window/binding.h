// A host object as the page sees it: the page-side script that defines it, and the decoding of
// the messages that script posts back to the host.
//
// The page-side methods send their arguments as one JSON text, {"method": name, "args": [...]},
// after normalising each argument: a string stays, null and undefined become null, and any other
// value becomes a marker object that the host refuses. Normalising in the page matters because
// the message channel silently loses some values (a function or a BigInt makes the whole post
// vanish, JSON cannot hold a BigInt at all), so without it a call would disappear instead of
// being refused by the host's rules.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvella::window {

// One page-facing method: its name in the page, how many text parameters it takes, and what the
// host runs for a call. `run` receives exactly `parameters` texts.
struct HostMethod {
    std::string name;
    std::size_t parameters = 0;
    std::function<void(const std::vector<std::string>& args)> run;
};

struct HostObject {
    std::vector<HostMethod> methods;
};

// A call the page made, decoded: which method of the object and its texts.
struct PostedCall {
    std::size_t method = 0;  // index into HostObject::methods
    std::vector<std::string> args;
};

// Script that defines the global `globalName` with one method per host method; each method posts
// its call by calling `postFunction` (a script expression naming a function of one text) and
// returns undefined at once. Running it again in the same document changes nothing.
std::string PageObjectScript(std::string_view globalName, const HostObject& object,
                             std::string_view postFunction);

// The call carried by a posted message, or nothing when the call must be dropped: the message is
// not such a JSON text, names no method of `object`, or one of the method's arguments is neither
// a string nor null. A null or missing argument becomes the empty text; extra arguments are
// ignored whatever they hold.
std::optional<PostedCall> DecodePostedCall(std::string_view message, const HostObject& object);

}  // namespace orvella::window
