#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "params/model_json.h"

namespace vantik {

/// Edits records at random, keeping every value in its range.
class CRandomEditor {
public:
    /// From a small set, so that they repeat; or anywhere in the range, and often at or near its ends.
    enum class Numbers { Few, Anywhere };

    explicit CRandomEditor(unsigned seed, Numbers numbers = Numbers::Few) : random_(seed), numbers_(numbers) {}

    int Below(std::size_t limit) { return static_cast<int>(random_() % limit); }

    /// Gives each value below `value` a new one with the given probability.
    template <class T>
    void Edit(T& value, double chance, Bounds bounds = {}) {
        if constexpr (Record<T>) {
            ForEachField<T>([&](const auto& field) {
                if (!field.traits.constant) Edit(value.*field.member, chance, field.bounds);
            });
        } else if constexpr (kIsFixedArray<T>) {
            for (auto& element : value) Edit(element, chance, bounds);
        } else if constexpr (kIsStack<T>) {
            EditStack(value);
        } else if (std::bernoulli_distribution(chance)(random_)) {
            Replace(value, bounds);
        }
    }

private:
    template <class T>
    void Replace(T& value, Bounds bounds) {
        if constexpr (kIsList<T>) {
            value.resize(Below(4));
            for (auto& element : value) Edit(element, 1);
        } else if constexpr (Enumeration<T>) {
            value = static_cast<T>(Below(TextsOf(value).values.size()));
        } else if constexpr (std::is_same_v<T, bool>) {
            value = Below(2) == 1;
        } else if constexpr (std::is_arithmetic_v<T>) {
            const double min = std::max(bounds.min, -1e5);
            const double max = std::min(bounds.max, 1e5);
            value = static_cast<T>(std::lerp(min, max, Fraction()));
        } else if constexpr (std::is_same_v<T, Date>) {
            value = Date::FromTime(1'700'000'000 + 40'000 * Below(3));
        } else if constexpr (std::is_same_v<T, Json>) {
            value = JsonObject("preset", JsonArray(Below(2)));
        } else {
            value = "\"é\" " + std::to_string(Below(3));
        }
    }

    double Fraction() {
        if (numbers_ == Numbers::Few) return Below(8) / 7.0;
        const double even = std::uniform_real_distribution()(random_);
        const double choices[] = {0, 1, even, even, std::pow(even, 6)};
        return choices[Below(std::size(choices))];
    }

    /// Mostly a few steps; now and then a clear, or about as many pushes as the stack is deep.
    template <class Entry, std::size_t Depth>
    void EditStack(json_stack<Entry, Depth>& stack) {
        if (Below(40) == 0) stack.Clear();
        for (int pops = Below(3); pops > 0 && !stack.empty(); --pops) stack.Pop();
        for (int pushes = Below(20) == 0 ? Depth - 3 + Below(6) : Below(4); pushes > 0; --pushes) {
            Entry entry{};
            Edit(entry, 1);
            stack.Push(std::move(entry));
        }
    }

    std::mt19937 random_;
    Numbers numbers_;
};

}  // namespace vantik
