/*
 * Checks single JSON values and stores them, and finds the array of entries in a stack, for the
 * templates that walk records, arrays and lists. A value reader tests the type, then any range,
 * and assigns its target last, so a refused value leaves that target as it was. Failures carry
 * only a message here; the calling templates add the key or index while they pass the result up.
 */
#include "params/json_read.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/log.h"
#include "base/text.h"

namespace vantik {
namespace {

JsonResult WrongType(std::string_view expected, const Json& value) {
    return JsonResult::Failure(Concat(" JSON is not ", expected, " but ", JsonTypeText(value)));
}

/// Six significant digits, without trailing zeros.
std::string FloatText(float value) {
    // The text has no terminating zero, so the string is built from the range that ends at the
    // returned pointer.
    char text[32];
    return {text, std::to_chars(text, std::end(text), value, std::chars_format::general, 6).ptr};
}

// Converting a double outside the range of int is undefined, hence the clamp first. An unset upper
// bound therefore shows as 2147483647, and a bound of 2.5 as 2.
std::string IntText(double value) {
    using Limits = std::numeric_limits<int>;
    return std::to_string(static_cast<int>(std::clamp<double>(value, Limits::min(), Limits::max())));
}

JsonResult LengthOutOfRange(double length, double min, double max) {
    return JsonResult::Failure(
        Concat("JSON value of length ", IntText(length), ": out of range[", IntText(min), ",", IntText(max), "]"));
}

}  // namespace

JsonResult NotAnObject(const Json& value) {
    return WrongType("an object", value);
}

JsonResult NotAnArray(const Json& value) {
    return JsonResult::Failure("JSON is not an array but " + JsonTypeText(value));
}

JsonResult WrongLength(const Json& array, std::size_t expected) {
    return JsonResult::Failure(
        Concat("JSON array has ", std::to_string(array.Size()), " elements instead of ", std::to_string(expected)));
}

JsonResult BoolFromJSON(const Json& value, bool& target) {
    if (!value.IsBool()) return WrongType("a Bool", value);
    target = value.GetBool();
    return {};
}

JsonResult FloatFromJSON(const Json& value, float& target, Bounds bounds) {
    if (!value.IsNumber()) return WrongType("a Number", value);

    // A double beyond the range of a float is taken as an infinity, which no range admits.
    const double wide = value.GetDouble();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    // The magnitude is tested before the cast, because casting a double that a float cannot hold
    // is undefined. 1e300 becomes infinity and fails the range test below.
    const float number = std::abs(wide) <= std::numeric_limits<float>::max() ? static_cast<float>(wide)
                         : wide > 0                                          ? kInfinity
                                                                             : -kInfinity;
    // The bounds are narrowed like the number. With a maximum of 0.1, an input of 0.1 becomes a
    // float slightly above the double 0.1, and would be refused if the bound stayed a double.
    const auto min = static_cast<float>(bounds.min);
    const auto max = static_cast<float>(bounds.max);
    if (!(min <= number && number <= max)) {
        return JsonResult::Failure(
            Concat("JSON value ", FloatText(number), ": out of range [", FloatText(min), ",", FloatText(max), "]"));
    }
    target = number;
    return {};
}

JsonResult IntFromJSON(const Json& value, int& target, Bounds bounds) {
    // A number written with a fraction, such as 3.0, is held as a double and refused here, as is
    // an integer too large for int.
    if (!value.IsInt()) return WrongType("a Int", value);

    const int number = value.GetInt();
    if (number < bounds.min || number > bounds.max) {
        return JsonResult::Failure(Concat("JSON value ", IntText(number), ": out of range[", IntText(bounds.min), ",",
                                          IntText(bounds.max), "]"));
    }
    target = number;
    return {};
}

JsonResult StringFromJSON(const Json& value, std::string& target, Bounds bounds) {
    if (!value.IsString()) return WrongType("a String", value);
    std::string text = value.GetString();
    // With default bounds any length passes; FromJSON hands on the field's bounds only when
    // JSONFLAG_SENT is set.
    JsonResult result = CheckLength(text, bounds);
    if (result) target = std::move(text);
    return result;
}

JsonResult CheckLength(std::string_view text, Bounds bounds) {
    const auto length = static_cast<double>(text.size());
    if (bounds.min <= length && length <= bounds.max) return {};
    // The text itself could be as long as an answer may be.
    return LengthOutOfRange(length, bounds.min, bounds.max);
}

JsonResult CheckCount(const Json& array, JsonFlags flags, Bounds bounds) {
    // ListFromJSON calls this before it clears the list, so a list with too many elements leaves
    // the old one intact.
    if (!(flags & JSONFLAG_SENT) || array.Size() <= bounds.maxCount) return {};
    return LengthOutOfRange(array.Size(), 0, static_cast<double>(bounds.maxCount));
}

JsonResult DateFromJSON(const Json& value, Date& target) {
    // FromJSONMember skips a null member before it gets here, so null clears a date only in a
    // direct call or as an element.
    if (value.IsNull()) {
        target = {};
        return {};
    }
    std::string text;
    JsonResult result = StringFromJSON(value, text);
    if (result) target = Date::Parse(text);
    return result;
}

JsonResult EnumFromJSON(const Json& value, std::uint32_t& code, EnumTexts texts) {
    std::string text;
    if (JsonResult result = StringFromJSON(value, text); !result) return result;

    const auto found = texts.Find(text);
    if (!found) {
        VANTIK_LOG(Warn) << "Failed to convert '" << text << "' to enum " << texts.name;
        return JsonResult::Failure();
    }
    // Set only on success: FromJSON passes in the target's present code and casts it back even
    // after a failure.
    code = *found;
    return {};
}

// On success `entries` points into `value` and lives no longer than it does. After a failure it
// may be null or point to something other than an array, so callers must test the result first.
JsonResult FindStackEntries(const Json& value, const Json*& entries) {
    if (value.IsArray()) {
        VANTIK_LOG(Verb5) << "JSON stack build from array (compatibility)";
        entries = &value;
        return {};
    }
    const Json* stack = FindMember(value, kClassKey);
    if (!stack || !stack->IsObject()) return JsonResult::Failure("JSON stack needs a tarvex_class member object");
    if (FindString(*stack, "name") != kStackClassName) {
        return JsonResult::Failure("JSON stack needs a tarvex_class.name=='stack'");
    }
    // The steps of a difference, "prune", "pop" and "push", come without a "set", so they are
    // refused here.
    entries = FindMember(*stack, "set");
    if (!entries || !entries->IsArray()) return JsonResult::Failure("JSON stack needs a 'set'");
    return {};
}

}  // namespace vantik
