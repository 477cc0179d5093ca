#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace vantik {

/// The outcome of reading or writing JSON; a new one is a success. Bad input never throws.
struct JsonResult {
    bool ok = true;
    std::vector<std::string> path;  // the keys and indices that lead to the failing value, innermost first
    std::string message;

    static JsonResult Failure(std::string message = {}) { return {false, {}, std::move(message)}; }

    explicit operator bool() const { return ok; }

    /// Each level adds its own step while a failure is passed up.
    JsonResult& PushPath(std::string_view key);
    JsonResult& PushIndex(std::size_t index);

    /// Turns the result into a failure and appends to its message.
    JsonResult& SetError(std::string_view text);

    /// The message and its place: "JSON value 0: out of range [-100,-10] in preset.agc.gate.[1]".
    std::string FormatMessage() const;
};

/// Describes an unexpected value in a message: "Number (3.5)".
std::string JsonTypeText(const Json& value);

/// The failure for a container, or a writer's target, that is neither null nor an object.
JsonResult WaitingForAnObject(const Json& found);

}  // namespace vantik
