#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Text helpers that ignore the host's locale.

namespace vantik {

/// Joins strings, string views and C strings.
template <class... Pieces>
std::string Concat(const Pieces&... pieces) {
    std::string text;
    ((text += pieces), ...);
    return text;
}

inline bool IsOneOf(std::string_view text, std::initializer_list<std::string_view> choices) {
    return std::ranges::find(choices, text) != choices.end();
}

/// Lowers the ASCII letters.
std::string ToLower(std::string_view text);

/// Drops ASCII white space from both ends.
std::string_view Trim(std::string_view text);

/// Cuts at every separator; empty pieces are kept, so there is always at least one.
std::vector<std::string_view> Split(std::string_view text, char separator);

/// The reverse of Split, for any range of texts.
template <class Texts>
std::string Join(const Texts& pieces, std::string_view separator) {
    std::string text;
    std::string_view between;
    for (const auto& piece : pieces) {
        text.append(between).append(piece);
        between = separator;
    }
    return text;
}

std::string ReplaceAll(std::string_view text, std::string_view pattern, std::string_view replacement);

/// The whole text as a 32-bit number in C notation: decimal, 0x hexadecimal or 0 octal.
std::optional<int32_t> ParseInteger(const std::string& text);

/// False for a number below 1 and for "false", "no" and "n" in any case; every other text is true, also the
/// empty one and "off".
bool ParseBool(const std::string& text);

}  // namespace vantik
