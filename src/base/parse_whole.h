#pragma once

#include <charconv>
#include <optional>
#include <string_view>

namespace vantik {

/// The whole text as a number, in the notation of `std::from_chars`; nothing when it does not fit the type.
/// An integer may be given a base.
template <class Number, class... Base>
std::optional<Number> ParseWhole(std::string_view text, Base... base) {
    Number number{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number, base...);
    return error == std::errc() && end == text.data() + text.size() ? std::optional(number) : std::nullopt;
}

}  // namespace vantik
