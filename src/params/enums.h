#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vantik {

/// The period that one point of the loudness history stands for.
enum class HistoryUnit : std::uint32_t { Second, Minute, Hour, Day };

/// The measurement that a history variable follows.
enum class HistorySource : std::uint32_t { InputLongTerm, OutputLongTerm };

/// The loudness window that the meters show as `bs_user`.
enum class Bs1770VuType : std::uint32_t { Momentary, ShortTerm, LongTerm };

/// The processing family of a preset, which decides what stages exist.
enum class PresetMode : std::uint32_t { Vexmor, Tz1, Tz2, Tz3 };

/// What drives the automatic attack of the AGCs.
enum class AutoAttMode : std::uint32_t { Off, Gain, Input };

/// The release of the final limiter: an index into its `rel_tab`.
enum class LimRelease : std::uint32_t { Slow, MediumSlow, MediumFast, MediumFastPlus, SuperFast };

/// The length of the final limiter's Hilbert filter.
enum class LimHilbertFilter : std::uint32_t {
    Taps253,
    Taps377,
    Taps501,
    Taps749,
    Taps1001,
    Taps2001,
    Taps4001,
    Taps8001,
};

/// The window with which that filter is designed.
enum class HilbertWindow : std::uint32_t { Rect, Sinc, Kaiser, Hann, Hamming, Blackman };

/// The texts of one value of an enumeration.
struct EnumValue {
    std::string_view displayName;  ///< Written to JSON and shown to users.
    std::string_view id;           ///< The value's id in the process description.
    std::string_view alias{};      ///< A further text accepted on input, if any.
};

/// The texts of an enumeration, indexed by code.
struct EnumTexts {
    std::string_view name;
    std::span<const EnumValue> values;

    /// The display name of a code; empty for a code outside the enumeration.
    std::string_view DisplayName(std::uint32_t code) const;

    /// The code whose display name, id or alias is the text, else the only one whose id begins it. Case is ignored.
    std::optional<std::uint32_t> Find(std::string_view text) const;
};

/// The texts of the argument's enumeration; only its type counts.
EnumTexts TextsOf(HistoryUnit);
EnumTexts TextsOf(HistorySource);
EnumTexts TextsOf(Bs1770VuType);
EnumTexts TextsOf(PresetMode);
EnumTexts TextsOf(AutoAttMode);
EnumTexts TextsOf(LimRelease);
EnumTexts TextsOf(LimHilbertFilter);
EnumTexts TextsOf(HilbertWindow);

/// An enumeration that travels as text.
template <class T>
concept Enumeration = requires(T value) {
    TextsOf(value);
};

std::string_view DisplayName(Enumeration auto value) {
    return TextsOf(value).DisplayName(static_cast<std::uint32_t>(value));
}

}  // namespace vantik
