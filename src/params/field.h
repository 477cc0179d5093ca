#pragma once

#include <array>
#include <cstddef>
#include <limits>
#include <string_view>
#include <utility>

namespace vantik {

/// The closed interval in which a number, or every element of an array, must lie when it is read.
/// A float is held against the bounds in single precision.
struct Bounds {
    double min = std::numeric_limits<float>::lowest();
    double max = std::numeric_limits<float>::max();
    /// Of a list's elements. Like a text's length, it binds only what a client sends.
    std::size_t maxCount = std::numeric_limits<std::size_t>::max();
};

/// How far a value may step in one change while the sound follows it on its own, without a jump. A larger step, or
/// any step of a value that has none, goes on air as a new sound: the chain fades over to it from the old one.
struct SmoothStep {
    double most = 0;      ///< in the value's own unit, or as a factor where `factor` is set; 0: none
    bool factor = false;  ///< a frequency, whose step counts as the ratio between the two values
    /// Its stage takes a new value at once rather than gliding from where it stands, so steps that come faster than
    /// the stage settles add up, and a run of them is judged as the move it makes.
    bool atOnce = false;

    /// Whether the sound follows a step from `from` to `to` by itself.
    constexpr bool Follows(double from, double to) const {
        if (from == to) return true;
        if (!factor) return (to > from ? to - from : from - to) <= most;
        if (from <= 0 || to <= 0) return false;
        return (to > from ? to / from : from / to) <= most;
    }
};

/// What sets a field apart from an ordinary one.
struct FieldTraits {
    bool expert = false;      ///< Not offered to clients: only stored documents carry it.
    bool isVolatile = false;  ///< Run-time data that stored documents leave out.
    bool readOnly = false;    ///< A client may see it but not set it.
    bool constant = false;    ///< Never changes, so it is never part of a difference.
    SmoothStep smooth{};      ///< By default no step at all: each goes on air as a new sound.
};

/// One row of a record's field table: a JSON key and the member it stands for.
template <class Owner, class Value>
struct Field {
    std::string_view key;
    Value Owner::*member;
    Bounds bounds{};
    FieldTraits traits{};

    constexpr Field Range(double min, double max) const { return {key, member, {min, max, bounds.maxCount}, traits}; }
    constexpr Field MaxCount(std::size_t count) const {
        Field field = *this;
        field.bounds.maxCount = count;
        return field;
    }
    constexpr Field Expert() const { return With(&FieldTraits::expert); }
    constexpr Field Volatile() const { return With(&FieldTraits::isVolatile); }
    constexpr Field ReadOnly() const { return With(&FieldTraits::readOnly); }
    constexpr Field Constant() const { return With(&FieldTraits::constant); }
    /// The sound follows any step of it: a switch whose stage fades itself, a gain that glides, a reading aid.
    constexpr Field Smooth() const { return WithSmooth({std::numeric_limits<double>::infinity()}); }
    /// The sound follows a step of it up to `most` in its unit.
    constexpr Field SmoothWithin(double most) const { return WithSmooth({most}); }
    /// The sound follows a step of this frequency up to the factor `most` either way.
    constexpr Field SmoothWithinFactor(double most) const { return WithSmooth({most, true}); }
    /// After a bounded step: the stage takes the value at once, not gliding there from where it stands.
    constexpr Field TakenAtOnce() const {
        Field field = *this;
        field.traits.smooth.atOnce = true;
        return field;
    }

    /// A row is also a table of one row, which lets tables nest.
    constexpr bool operator()(auto& visit) const { return visit(*this); }

private:
    constexpr Field With(bool FieldTraits::*trait) const {
        Field field = *this;
        field.traits.*trait = true;
        return field;
    }
    constexpr Field WithSmooth(SmoothStep smooth) const {
        Field field = *this;
        field.traits.smooth = smooth;
        return field;
    }
};

template <class Owner, class Value>
Field(std::string_view, Value Owner::*) -> Field<Owner, Value>;

/// Holds rows in a closure. Records are included all over the program, and a tuple of forty rows is slow to compile.
constexpr auto ChainRows(auto... rows) {
    return [=](auto& visit) { return (rows(visit) && ...); };
}

/// A sequence of rows and of other tables.
template <class... Rows>
class FieldTable {
public:
    constexpr explicit FieldTable(Rows... rows) : chain_(ChainRows(rows...)) {}

    /// Calls `visit(field)` for one row after the other while it returns true; true when it did for all.
    constexpr bool operator()(auto& visit) const { return chain_(visit); }

private:
    decltype(ChainRows(std::declval<Rows>()...)) chain_;
};

/// A struct that lists its members, in JSON order, in a static `Fields()`.
template <class T>
concept Record = requires {
    T::Fields();
};

/// True when `visit(field)` is true for every row of a record; stops at the first for which it is not.
template <Record R>
bool AllFields(auto visit) {
    static constexpr auto kTable = R::Fields();
    return kTable(visit);
}

/// Calls `visit(field)` for every row.
template <Record R>
void ForEachField(auto visit) {
    AllFields<R>([&](const auto& field) {
        visit(field);
        return true;
    });
}

/// The smooth step of a record's row `key`, none where it has no such row. A stage that glides a value judges a step
/// by it, so that what the chain sends it straight is what it glides, to the last bit of the bound.
template <Record R>
constexpr SmoothStep SmoothStepOf(std::string_view key) {
    SmoothStep smooth{};
    auto find = [&](const auto& field) {
        if (field.key != key) return true;
        smooth = field.traits.smooth;
        return false;
    };
    R::Fields()(find);
    return smooth;
}

/// Records compare field by field, expert fields included. Floats have no tolerance: NaN never equals, -0 equals 0.
template <Record R>
bool operator==(const R& a, const R& b) {
    return AllFields<R>([&](const auto& field) { return a.*field.member == b.*field.member; });
}

/// A default shared by every element of an array, whatever its length; a single value counts as one element.
template <class Value>
struct Each {
    Value value;

    constexpr explicit Each(Value each) : value(each) {}
    constexpr operator Value() const { return value; }

    template <std::size_t N>
    constexpr operator std::array<Value, N>() const {
        std::array<Value, N> all{};
        all.fill(value);
        return all;
    }
};

Each(int)->Each<float>;

}  // namespace vantik
