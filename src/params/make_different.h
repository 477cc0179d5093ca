#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "params/date.h"
#include "params/enums.h"
#include "params/json_binding.h"

namespace vantik {

/// Makes every value of a reference differ from the current one, expert values included, so that whatever a client
/// has not been sent yet shows up as a difference. Floats too large to notice a step of 1 stay equal.
template <class T>
void MakeDifferent(const T& current, T& reference) {
    if constexpr (Record<T>) {
        ForEachField<T>([&](const auto& field) {
            if (!field.traits.constant) MakeDifferent(current.*field.member, reference.*field.member);
        });
        if constexpr (HasDerivedFields<T>) MakeDifferent(current.Derived(), reference.derivedSent);
    } else if constexpr (kIsFixedArray<T>) {
        for (std::size_t i = 0; i < current.size(); ++i) MakeDifferent(current[i], reference[i]);
    } else if constexpr (kIsList<T>) {
        reference.resize(current.empty() ? 1 : 0);
    } else if constexpr (kIsStack<T>) {
        reference.Outdate(current);
    } else if constexpr (Enumeration<T>) {
        reference = current == T{} ? static_cast<T>(TextsOf(current).values.size() - 1) : T{};
    } else if constexpr (std::is_same_v<T, bool>) {
        reference = !current;
    } else if constexpr (std::is_same_v<T, float>) {
        reference = current + 1;
    } else if constexpr (std::is_same_v<T, int>) {
        reference = static_cast<int>(static_cast<unsigned>(current) + 1);
    } else if constexpr (std::is_same_v<T, Date>) {
        reference = current;
        reference.fields.tm_hour ^= 1;
    } else {
        reference = current + "!";
    }
}

}  // namespace vantik
