#pragma once

#include <array>
#include <cstddef>
#include <limits>
#include <string_view>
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

/// The switch "X_on" beside a value "X" in the same record, which gates it: off, the value acts as 0. Null when the
/// value has none.
template <Record R>
const bool* GateOf(const R& record, std::string_view key) {
    const bool* gate = nullptr;
    AllFields<R>([&](const auto& field) {
        using Value = std::remove_cvref_t<decltype(record.*field.member)>;
        if constexpr (std::is_same_v<Value, bool>) {
            if (field.key.size() == key.size() + 3 && field.key.starts_with(key) && field.key.ends_with("_on")) {
                gate = &(record.*field.member);
                return false;
            }
        }
        return true;
    });
    return gate;
}

/// Whether the sound follows a step of a value that a switch may gate. A flip of the switch steps the value between
/// 0 and where it stands, so a flip is judged by the value's own row: a drive of 20 dB switched in is a step of
/// 20 dB, which a row that lets only 3 dB go straight sends through the fade. A row that follows any step, or
/// steps a frequency by its ratio, has no neutral 0 to judge against and is judged as it stands.
template <Record R, class Field>
bool FollowsGated(const Field& field, const R& from, const R& to) {
    const auto& before = from.*field.member;
    const auto& after = to.*field.member;
    using Value = std::remove_cvref_t<decltype(before)>;
    const SmoothStep& smooth = field.traits.smooth;
    if constexpr (!std::is_same_v<Value, bool> && !Enumeration<Value>) {
        if (smooth.most > 0 && smooth.most < std::numeric_limits<double>::infinity() && !smooth.factor) {
            const bool* fromOn = GateOf(from, field.key);
            const bool* toOn = GateOf(to, field.key);
            if (fromOn && toOn) return Follows(smooth, *fromOn ? before : Value{}, *toOn ? after : Value{});
        }
    }
    return Follows(smooth, before, after);
}

}  // namespace smooth_change

/// How a step between two settings reaches the sound, read in one walk of the record.
struct ChangeJudgement {
    bool follows = true;        ///< every value that differs steps no further than its field lets the sound follow
    bool followsAtOnce = true;  ///< the same, of the values that their stages take at once
    bool atOnceMoved = false;   ///< a value that its stage takes at once differs

    /// The judgement of a step made of this one and `other`, each in a part of the settings.
    ChangeJudgement And(const ChangeJudgement& other) const {
        return {.follows = follows && other.follows,
                .followsAtOnce = followsAtOnce && other.followsAtOnce,
                .atOnceMoved = atOnceMoved || other.atOnceMoved};
    }
};

/// How the sound follows a step from `from` to `to`.
template <Record R>
ChangeJudgement JudgeChange(const R& from, const R& to) {
    ChangeJudgement judgement;
    AllFields<R>([&](const auto& field) {
        const auto& before = from.*field.member;
        const auto& after = to.*field.member;
        using Value = std::remove_cvref_t<decltype(before)>;
        if constexpr (Record<Value>) {
            judgement = judgement.And(JudgeChange(before, after));
        } else {
            // A value that stands still may still step, where its switch flips.
            const bool follows = smooth_change::FollowsGated(field, from, to);
            judgement.follows = judgement.follows && follows;
            if (field.traits.smooth.atOnce) {
                judgement.followsAtOnce = judgement.followsAtOnce && follows;
                judgement.atOnceMoved = judgement.atOnceMoved || !(before == after);
            }
        }
        return true;
    });
    return judgement;
}

}  // namespace vantik::dsp
