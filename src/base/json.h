#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

// Include RapidJSON only through this header. Misusing a value throws, where the default would abort the host or,
// in an optimised build, read wild memory.
#define RAPIDJSON_HAS_STDSTRING 1
#define RAPIDJSON_ASSERT(condition) ((condition) ? void() : ::vantik::ThrowJsonMisuse(#condition))

namespace vantik {
[[noreturn]] void ThrowJsonMisuse(const char* condition);
}

#include <rapidjson/document.h>

#include <cstdlib>
#include <new>

namespace vantik {

/// RapidJSON's plain allocator, except that it throws std::bad_alloc when memory runs out: RapidJSON itself would
/// write through the null pointer. So a value or a text that cannot grow fails the one request that grows it.
class CJsonAllocator {
public:
    static const bool kNeedFree = true;

    void* Malloc(size_t size) {
        if (size == 0) return nullptr;
        return Checked(std::malloc(size));
    }
    void* Realloc(void* original, size_t /*originalSize*/, size_t size) {
        if (size == 0) {
            std::free(original);
            return nullptr;
        }
        return Checked(std::realloc(original, size));
    }
    static void Free(void* memory) { std::free(memory); }

    bool operator==(const CJsonAllocator&) const { return true; }

private:
    static void* Checked(void* memory) {
        if (!memory) throw std::bad_alloc();
        return memory;
    }
};

/// A JSON value that owns its memory, so it can outlive the document it came from. It moves and does not copy:
/// even `a = b` leaves `b` null. Use `CopyJson`.
using Json = rapidjson::GenericValue<rapidjson::UTF8<>, CJsonAllocator>;

/// The stateless allocator that RapidJSON's own methods ask for.
inline CJsonAllocator jsonAllocator;

// Text in and out

/// Deeper text is refused, which bounds the recursion of everything that walks a value.
inline constexpr int kMaxJsonDepth = 128;

struct JsonParseError {
    rapidjson::ParseErrorCode code = rapidjson::kParseErrorNone;
    size_t offset = 0;  // bytes

    /// RapidJSON's English text for the code.
    const char* Text() const;
};

/// Parses strict JSON, numbers at full precision. A byte-order mark in front, or what is left of one, is skipped.
std::optional<Json> ParseJson(std::string_view text, JsonParseError* error = nullptr);

enum class JsonStyle { Compact, Pretty };

/// Prints numbers with the shortest digits that read back. Empty when the value holds a NaN or an infinity.
std::string PrintJson(const Json& value, JsonStyle style = JsonStyle::Compact);

// Building values

Json CopyJson(const Json& value);

/// A value from a bool, a number or a text (which is copied); a `Json` is passed through and must be an rvalue.
template <class Value>
Json MakeJson(Value&& value) {
    using Plain = std::remove_cvref_t<Value>;
    if constexpr (std::is_same_v<Plain, Json> || std::is_arithmetic_v<Plain>) {
        return Json(std::forward<Value>(value));
    } else {
        const std::string_view text(value);
        return {text.empty() ? "" : text.data(), static_cast<rapidjson::SizeType>(text.size()), jsonAllocator};
    }
}

/// Appends a member without looking for one of the same name. Returns its value, valid until the object next changes.
template <class Value>
Json& AddMember(Json& object, std::string_view key, Value&& value) {
    object.AddMember(MakeJson(key), MakeJson(std::forward<Value>(value)), jsonAllocator);
    return (object.MemberEnd() - 1)->value;
}

template <class Value>
void PushBack(Json& array, Value&& value) {
    array.PushBack(MakeJson(std::forward<Value>(value)), jsonAllocator);
}

inline void AddMembers(Json& /*object*/) {}

template <class Value, class... Rest>
void AddMembers(Json& object, std::string_view key, Value&& value, Rest&&... rest) {
    AddMember(object, key, std::forward<Value>(value));
    AddMembers(object, std::forward<Rest>(rest)...);
}

/// An object from alternating keys and values: `JsonObject("OK", JsonObject("command", name))`.
template <class... KeysAndValues>
Json JsonObject(KeysAndValues&&... keysAndValues) {
    Json object(rapidjson::kObjectType);
    AddMembers(object, std::forward<KeysAndValues>(keysAndValues)...);
    return object;
}

template <class... Values>
Json JsonArray(Values&&... values) {
    Json array(rapidjson::kArrayType);
    (PushBack(array, std::forward<Values>(values)), ...);
    return array;
}

// Looking into values

/// The whole text of a string value, embedded zero bytes included.
inline std::string_view StringOf(const Json& string) {
    return {string.GetString(), string.GetStringLength()};
}

/// The first member of that name; null when there is none or the value is not an object.
const Json* FindMember(const Json& value, std::string_view key);
Json* FindMember(Json& value, std::string_view key);

/// The member's text, when it is there and is a string.
std::optional<std::string_view> FindString(const Json& value, std::string_view key);

/// Replaces the member of that name, or appends one.
template <class Value>
Json& SetMember(Json& object, std::string_view key, Value&& value) {
    if (Json* member = FindMember(object, key)) return *member = MakeJson(std::forward<Value>(value));
    return AddMember(object, key, std::forward<Value>(value));
}

}  // namespace vantik
