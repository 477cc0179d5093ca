#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include "base/json.h"
#include "params/date.h"
#include "params/enums.h"
#include "params/json_binding.h"
#include "params/json_result.h"

// Readers write straight into their target and stop at the first bad value, so a failure leaves the target changed
// up to that value. What a document leaves out, or gives as null, keeps its value; unknown keys are ignored.

namespace vantik {

/// Reads a record, or any value that a record can hold. `bounds` limits a number or the elements of an array.
template <class T>
JsonResult FromJSON(const Json& value, T& target, JsonFlags flags = 0, Bounds bounds = {});

/// Reads the first member of that name, unless it is absent or null. When it fails, the key is on the path.
template <class T>
JsonResult FromJSONMember(const Json& container, std::string_view key, T& target, JsonFlags flags = 0,
                          Bounds bounds = {}) {
    if (container.IsNull()) return {};
    if (!container.IsObject()) return WaitingForAnObject(container);

    const Json* member = FindMember(container, key);
    if (!member || member->IsNull()) return {};
    JsonResult result = FromJSON(*member, target, flags, bounds);
    if (!result) result.PushPath(key);
    return result;
}

// Single values. All but the date refuse null.

JsonResult BoolFromJSON(const Json& value, bool& target);
JsonResult FloatFromJSON(const Json& value, float& target, Bounds bounds = {});
JsonResult IntFromJSON(const Json& value, int& target, Bounds bounds = {});

/// Keeps the text up to its first zero byte. `bounds` limits its length in bytes.
JsonResult StringFromJSON(const Json& value, std::string& target, Bounds bounds = {});
/// The failure of a text whose length in bytes is out of bounds.
JsonResult CheckLength(std::string_view text, Bounds bounds);
/// The same failure for a list that a client sent with more elements than `bounds` admits.
JsonResult CheckCount(const Json& array, JsonFlags flags, Bounds bounds);

/// Null clears the date. A text that is no date is logged, not refused.
JsonResult DateFromJSON(const Json& value, Date& target);

/// A text that names no value is logged, and refused without a message.
JsonResult EnumFromJSON(const Json& value, std::uint32_t& code, EnumTexts texts);

// The failures for a value of the wrong shape.

JsonResult NotAnObject(const Json& value);
JsonResult NotAnArray(const Json& value);
JsonResult WrongLength(const Json& array, std::size_t expected);

/// Reads the rows of a table in its order.
template <Record R>
JsonResult RecordFromJSON(const Json& value, R& record, JsonFlags flags, const auto& table) {
    if (value.IsNull()) return {};
    if (!value.IsObject()) return NotAnObject(value);

    JsonResult result;
    auto read = [&](const auto& field) {
        if (!TakesPart(field.traits, flags) || (field.traits.readOnly && (flags & JSONFLAG_TAGSONLY))) return true;
        result = FromJSONMember(value, field.key, record.*field.member, flags, field.bounds);
        return result.ok;
    };
    table(read);
    return result;
}

template <class Element, std::size_t N>
JsonResult ArrayFromJSON(const Json& value, std::array<Element, N>& array, JsonFlags flags, Bounds bounds) {
    if (value.IsNull()) return {};
    if (!value.IsArray()) return NotAnArray(value);
    if (value.Size() != N) return WrongLength(value, N);

    for (rapidjson::SizeType i = 0; i < N; ++i) {
        if (JsonResult result = FromJSON(value[i], array[i], flags, bounds); !result) return result.PushIndex(i);
    }
    return {};
}

/// Reads each element of a JSON array into a new `Element` and hands that to `append`.
template <class Element>
JsonResult ElementsFromJSON(const Json& array, JsonFlags flags, auto append, Bounds bounds = {}) {
    for (rapidjson::SizeType i = 0; i < array.Size(); ++i) {
        Element element{};
        if (JsonResult result = FromJSON(array[i], element, flags, bounds); !result) return result.PushIndex(i);
        append(std::move(element));
    }
    return {};
}

template <class Element>
JsonResult ListFromJSON(const Json& value, std::vector<Element>& list, JsonFlags flags, Bounds bounds) {
    if (value.IsNull()) return {};
    if (!value.IsArray()) return NotAnArray(value);
    if (JsonResult result = CheckCount(value, flags, bounds); !result) return result;

    list.clear();
    return ElementsFromJSON<Element>(
        value, flags, [&](Element element) { list.push_back(std::move(element)); }, bounds);
}

/// Finds the array of entries in a whole stack, or in the bare array that older files hold.
JsonResult FindStackEntries(const Json& value, const Json*& entries);

template <class Entry, std::size_t Depth>
JsonResult JsonStackFromJSON(const Json& value, json_stack<Entry, Depth>& stack, JsonFlags flags) {
    if (value.IsNull()) return {};
    const Json* entries = nullptr;
    if (JsonResult result = FindStackEntries(value, entries); !result) return result;

    stack.Clear();
    return ElementsFromJSON<Entry>(*entries, flags, [&](Entry entry) { stack.Push(std::move(entry)); });
}

template <class T>
JsonResult FromJSON(const Json& value, T& target, JsonFlags flags, Bounds bounds) {
    if constexpr (Record<T>) {
        static constexpr auto kTable = T::Fields();
        return RecordFromJSON(value, target, flags, kTable);
    } else if constexpr (kIsFixedArray<T>) {
        return ArrayFromJSON(value, target, flags, bounds);
    } else if constexpr (kIsList<T>) {
        return ListFromJSON(value, target, flags, bounds);
    } else if constexpr (kIsStack<T>) {
        return JsonStackFromJSON(value, target, flags);
    } else if constexpr (Enumeration<T>) {
        auto code = static_cast<std::uint32_t>(target);
        JsonResult result = EnumFromJSON(value, code, TextsOf(target));
        target = static_cast<T>(code);
        return result;
    } else if constexpr (std::is_same_v<T, bool>) {
        return BoolFromJSON(value, target);
    } else if constexpr (std::is_same_v<T, float>) {
        return FloatFromJSON(value, target, bounds);
    } else if constexpr (std::is_same_v<T, int>) {
        return IntFromJSON(value, target, bounds);
    } else if constexpr (std::is_same_v<T, Date>) {
        return DateFromJSON(value, target);
    } else if constexpr (std::is_same_v<T, Json>) {
        target = CopyJson(value);
        return {};
    } else {
        return StringFromJSON(value, target, flags & JSONFLAG_SENT ? bounds : Bounds{});
    }
}

}  // namespace vantik
