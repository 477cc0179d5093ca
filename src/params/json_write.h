#pragma once

#include <string_view>
#include <type_traits>

#include "base/json.h"
#include "params/date.h"
#include "params/enums.h"
#include "params/json_binding.h"
#include "params/json_result.h"

// A writer fills a target that is null or, under JSONFLAG_FILTER, a request: an object that names the members
// wanted. The answer keeps the request's order and echoes the members it does not know. Only a request can make a
// writer fail; the members before the failing one are then written, and the rest are left as they were.

namespace vantik {

/// Writes a record, or any value that a record can hold. Arrays, lists and stacks are always written whole.
template <class T>
JsonResult ToJSON(Json& target, const T& value, JsonFlags flags = 0);

/// The whole of a value.
template <class T>
Json AsJSON(const T& value, JsonFlags flags = 0) {
    Json json;
    ToJSON(json, value, flags);
    return json;
}

/// JSON has no NaN and no infinity, so these are written as 888880000 and as plus or minus 9999899648.
Json FloatToJSON(float value);

/// Makes sure that the target is an object. Null becomes an empty one, and asks for everything: the filter is lifted.
JsonResult OpenObject(Json& target, JsonFlags& flags);

/// Turns an object without members into null.
void CloseObject(Json& target);

/// One member of a target object while it is written. The writer works on a copy, so a failure changes nothing.
class CMemberDraft {
public:
    CMemberDraft(Json& object, std::string_view key, JsonFlags flags);

    /// False when a request does not name the member.
    bool IsWanted() const { return wanted_; }

    /// True when a request names the member with something other than null.
    bool IsNarrowed() const { return narrowed_; }

    /// What the writer fills: null at first, or what the request holds.
    Json& Value() { return value_; }

    /// True when the value is null or an object without members.
    bool IsEmpty() const { return value_.IsNull() || (value_.IsObject() && value_.ObjectEmpty()); }

    /// Puts the value in the member's place, or at the end of the object. With `drop` it takes the member out of the
    /// object instead, and the object's last member moves into its place. Call it once, when the value is written.
    void Finish(bool drop);

private:
    Json& object_;
    std::string_view key_;
    Json* member_;
    bool wanted_;
    bool narrowed_;
    Json value_;
};

/// Writes one member of the target. When it fails, the key is on the path.
template <class T>
JsonResult ToJSONMember(Json& target, std::string_view key, const T& value, JsonFlags flags = 0) {
    if (JsonResult result = OpenObject(target, flags); !result) return result;

    CMemberDraft draft(target, key, flags);
    if (!draft.IsWanted()) return {};
    if (JsonResult result = ToJSON(draft.Value(), value, flags); !result) return result.PushPath(key);

    draft.Finish(/*drop=*/draft.IsNarrowed() && draft.IsEmpty());
    return {};
}

template <Record R>
JsonResult FieldsToJSON(Json& object, const R& record, JsonFlags flags) {
    JsonResult result;
    AllFields<R>([&](const auto& field) {
        if (TakesPart(field.traits, flags)) result = ToJSONMember(object, field.key, record.*field.member, flags);
        return result.ok;
    });
    return result;
}

template <Record R>
JsonResult RecordToJSON(Json& target, const R& record, JsonFlags flags) {
    JsonResult result = OpenObject(target, flags);
    if (result) result = FieldsToJSON(target, record, flags);
    if constexpr (HasDerivedFields<R>) {
        if (result) result = FieldsToJSON(target, record.Derived(), flags);
    }
    if (result) CloseObject(target);
    return result;
}

/// The elements of an array, a list or a stack, from `first` on.
template <class Sequence>
Json ElementsToJSON(const Sequence& elements, JsonFlags flags, std::size_t first = 0) {
    Json array = JsonArray();
    array.Reserve(static_cast<rapidjson::SizeType>(elements.size() - first), jsonAllocator);
    for (std::size_t i = first; i < elements.size(); ++i) {
        PushBack(array, AsJSON(elements[i], flags));
    }
    return array;
}

template <class T>
JsonResult ToJSON(Json& target, const T& value, JsonFlags flags) {
    if constexpr (Record<T>) {
        return RecordToJSON(target, value, flags);
    } else if constexpr (kIsStack<T>) {
        if (!target.IsNull() && !(flags & JSONFLAG_WHOLESTACKS)) {
            return JsonResult::Failure("JSON stack can not request only some elements");
        }
        target = JsonObject(kClassKey, JsonObject("name", kStackClassName, "set", ElementsToJSON(value, flags)));
    } else if constexpr (kIsFixedArray<T> || kIsList<T>) {
        target = ElementsToJSON(value, flags);
    } else if constexpr (Enumeration<T>) {
        target = MakeJson(DisplayName(value));
    } else if constexpr (std::is_same_v<T, float>) {
        target = FloatToJSON(value);
    } else if constexpr (std::is_same_v<T, Date>) {
        target = value.IsSet() ? MakeJson(value.ToText()) : Json();
    } else if constexpr (std::is_same_v<T, Json>) {
        target = CopyJson(value);
    } else {
        target = MakeJson(value);
    }
    return {};
}

}  // namespace vantik
