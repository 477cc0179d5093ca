/*
 * Ties the codes of the enumerations to their texts, in both directions. Each `TextsOf` overload
 * supplies a table whose row number is the code, and the two lookups work on any such table. The
 * tables are static because the returned `EnumTexts` only refers to them, so its span stays valid
 * after the call.
 */
#include "params/enums.h"

#include <algorithm>

#include "base/text.h"

namespace vantik {

std::string_view EnumTexts::DisplayName(std::uint32_t code) const {
    return code < values.size() ? values[code].displayName : "";
}

std::optional<std::uint32_t> EnumTexts::Find(std::string_view text) const {
    const std::string lower = ToLower(text);
    const auto isNamed = [&](const EnumValue& value) {
        // Without the test for an empty alias, an empty text would match the first value that has
        // none.
        return lower == ToLower(value.displayName) || lower == ToLower(value.id) ||
               (!value.alias.empty() && lower == ToLower(value.alias));
    };
    const auto idBeginsText = [&](const EnumValue& value) { return lower.starts_with(ToLower(value.id)); };

    // Whole names go first, since one id may begin another: "FastLow" is found here as code 3,
    // though "Fast", the id of code 4, begins it too.
    auto found = std::ranges::find_if(values, isNamed);
    if (found == values.end()) {
        // A text with something after the id counts only if a single id fits: "tz2x" gives code 2,
        // while "FastLowX" begins with both "FastLow" and "Fast" and gives nothing.
        if (std::ranges::count_if(values, idBeginsText) != 1) return std::nullopt;
        found = std::ranges::find_if(values, idBeginsText);
    }
    // The position is the code, so rows must stand in the order of the enumerators.
    return static_cast<std::uint32_t>(found - values.begin());
}

EnumTexts TextsOf(HistoryUnit) {
    static constexpr EnumValue kValues[] = {
        {"Second", "Second"},
        {"Minute", "Minute"},
        {"Hour", "Hour"},
        {"Day", "Day"},
    };
    return {"history_unit", kValues};
}

EnumTexts TextsOf(HistorySource) {
    static constexpr EnumValue kValues[] = {
        {"Input Long-Term LUFS", "in_bs_long"},
        {"Output Long-Term LUFS", "out_bs_long"},
    };
    return {"history_var", kValues};
}

EnumTexts TextsOf(Bs1770VuType) {
    static constexpr EnumValue kValues[] = {
        {"Momentary", "Momentary"},
        {"Short-Term", "ShortTerm"},
        {"Long-Term", "LongTerm"},
    };
    return {"bs1770_vutype", kValues};
}

EnumTexts TextsOf(PresetMode) {
    // The alias is read but not written: "TZ II/TZ IV" gives code 2, whose display name is "TZ
    // II".
    static constexpr EnumValue kValues[] = {
        {"Vexmor", "vexmor"},
        {"TZ", "tz1"},
        {"TZ II", "tz2", "TZ II/TZ IV"},
        {"TZ III", "tz3"},
    };
    return {"preset_mode", kValues};
}

EnumTexts TextsOf(AutoAttMode) {
    static constexpr EnumValue kValues[] = {
        {"Off", "off"},
        {"Gain", "gain"},
        {"Input", "input"},
    };
    return {"autoatt_mode", kValues};
}

EnumTexts TextsOf(LimRelease) {
    static constexpr EnumValue kValues[] = {
        {"Slow", "Slow"},
        {"Medium Slow", "Medium_Slow"},
        {"Medium Fast", "Medium_Fast"},
        {"Medium Fast+", "FastLow"},
        {"Super Fast", "Fast"},
    };
    return {"lim_release", kValues};
}

EnumTexts TextsOf(LimHilbertFilter) {
    // The rows run across, four codes to a line: "501" and "hilb_501" both give code 2.
    static constexpr EnumValue kValues[] = {
        {"253", "hilb_253"},   {"377", "hilb_377"},   {"501", "hilb_501"},   {"749", "hilb_749"},
        {"1001", "hilb_1001"}, {"2001", "hilb_2001"}, {"4001", "hilb_4001"}, {"8001", "hilb_8001"},
    };
    return {"lim_hilbert_filter", kValues};
}

EnumTexts TextsOf(HilbertWindow) {
    static constexpr EnumValue kValues[] = {
        {"rect", "rect"}, {"sinc", "sinc"},       {"kaiser", "kaiser"},
        {"hann", "hann"}, {"hamming", "hamming"}, {"blackman", "blackman"},
    };
    return {"hilbert_window", kValues};
}

}  // namespace vantik
