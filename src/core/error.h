// Errors as values: every fallible operation returns its result or one fixed English sentence.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace orvella {

// A failure. `text` is a fixed sentence meant for the user; it never carries the underlying cause
// (transport error, status code, body), which is logged at debug level where it is met.
struct Error {
    std::string text;
    friend bool operator==(const Error&, const Error&) = default;
};

template <class T>
using Result = std::expected<T, Error>;

// The outcome of an operation that returns nothing but may fail.
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(std::string text) { return std::unexpected(Error{std::move(text)}); }

}  // namespace orvella
