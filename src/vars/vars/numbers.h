#pragma once

#include <optional>
#include <string_view>

namespace vantik::vars {

/// A whole text as a decimal integer with an optional sign.
std::optional<int> ParseDecimal(std::string_view text);

/// Like ParseDecimal, but the prefixes 0x, 0o and 0b name a base, and a leading 0 means octal.
std::optional<int> ParseAnyBase(std::string_view text);

/// The value of numbers joined by the four operators and parentheses; nothing unless it is well formed and finite.
std::optional<double> Evaluate(std::string_view expression);

}  // namespace vantik::vars
