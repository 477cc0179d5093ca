#pragma once

#include <array>
#include <cstddef>
#include <type_traits>

#include "params/enums.h"
#include "params/field.h"

// Whether the stages follow a change of the model by themselves, as the records' field tables say of each value, or
// whether the chain must fade over to the new sound. A value that its table gives no smooth step never glides, so a
// value that is added without one is safe: it comes in through the fade.
namespace vantik::dsp {

namespace smooth_change {

template <class T>
struct IsArray : std::false_type {};
template <class T, std::size_t N>
struct IsArray<std::array<T, N>> : std::true_type {};

template <class Value>
bool Follows(const SmoothStep& smooth, const Value& from, const Value& to) {
    if constexpr (IsArray<Value>::value) {
        for (std::size_t i = 0; i < from.size(); ++i) {
            if (!Follows(smooth, from[i], to[i])) return false;
        }
        return true;
    } else if constexpr (std::is_same_v<Value, bool> || Enumeration<Value>) {
        return from == to || smooth.most > 0;
    } else {
        static_assert(std::is_arithmetic_v<Value>);
        return smooth.Follows(static_cast<double>(from), static_cast<double>(to));
    }
}

}  // namespace smooth_change

/// True when every value that differs between `from` and `to` steps no further than its field lets the sound follow.
template <Record R>
bool SoundFollows(const R& from, const R& to) {
    return AllFields<R>([&](const auto& field) {
        const auto& before = from.*field.member;
        const auto& after = to.*field.member;
        using Value = std::remove_cvref_t<decltype(before)>;
        if constexpr (Record<Value>) {
            return SoundFollows(before, after);
        } else {
            return smooth_change::Follows(field.traits.smooth, before, after);
        }
    });
}

}  // namespace vantik::dsp
