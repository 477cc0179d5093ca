#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "params/field.h"
#include "params/json_stack.h"

// What the readers, writers and difference writers have in common: their flags, and the kinds of value they know.

namespace vantik {

using JsonFlags = std::uint32_t;

/// Writing: the target is a request, and only the members it names are written. Null stands for "all of it".
inline constexpr JsonFlags JSONFLAG_FILTER = 1;

/// Reading: read-only fields are passed over, which of a preset's information leaves the tags.
inline constexpr JsonFlags JSONFLAG_TAGSONLY = 2;

/// Expert fields take part.
inline constexpr JsonFlags JSONFLAG_HIDDEN = 4;

/// Volatile fields are left out.
inline constexpr JsonFlags JSONFLAG_PERSIST = 16;

/// Writing: a stack that the request names with a value is written whole, as for a client that has none of it yet.
inline constexpr JsonFlags JSONFLAG_WHOLESTACKS = 256;

/// Reading what a client sent: a text is held to the bounds of its field, as a number always is. Stored documents
/// keep texts of any length, so that no file written before the bounds existed stops loading.
inline constexpr JsonFlags JSONFLAG_SENT = 512;

constexpr bool TakesPart(FieldTraits field, JsonFlags flags) {
    return (!field.expert || (flags & JSONFLAG_HIDDEN)) && !(field.isVolatile && (flags & JSONFLAG_PERSIST));
}

/// A stack travels as {"tarvex_class": {"name": "stack", ...}}, with either "set" or the steps of a difference.
inline constexpr std::string_view kClassKey = "tarvex_class";
inline constexpr std::string_view kStackClassName = "stack";

template <class T>
inline constexpr bool kIsFixedArray = false;
template <class T, std::size_t N>
inline constexpr bool kIsFixedArray<std::array<T, N>> = true;

template <class T>
inline constexpr bool kIsList = false;
template <class T>
inline constexpr bool kIsList<std::vector<T>> = true;

template <class T>
inline constexpr bool kIsStack = false;
template <class T, std::size_t Depth>
inline constexpr bool kIsStack<json_stack<T, Depth>> = true;

/// A record whose JSON ends with the fields of a second record, worked out from the first and never read.
/// Their reference is the member `derivedSent`.
template <class T>
concept HasDerivedFields = requires(const T& record) {
    record.Derived();
};

}  // namespace vantik
