#include "base/text.h"

#include <cstdlib>
#include <utility>

namespace vantik {

std::string ToLower(std::string_view text) {
    std::string lower(text);
    for (char& letter : lower) {
        if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
    }
    return lower;
}

std::string_view Trim(std::string_view text) {
    constexpr std::string_view kSpace = " \t\n\v\f\r";
    const size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    for (size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator)) {
        pieces.push_back(text.substr(0, at));
        text.remove_prefix(at + 1);
    }
    pieces.push_back(text);
    return pieces;
}

std::string ReplaceAll(std::string_view text, std::string_view pattern, std::string_view replacement) {
    std::string result;
    for (size_t at = text.find(pattern); at != std::string_view::npos && !pattern.empty(); at = text.find(pattern)) {
        result.append(text.substr(0, at)).append(replacement);
        text.remove_prefix(at + pattern.size());
    }
    return result.append(text);
}

std::optional<int32_t> ParseInteger(const std::string& text) {
    char* end = nullptr;
    const long long number = std::strtoll(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0' || !std::in_range<int32_t>(number)) return std::nullopt;
    return static_cast<int32_t>(number);
}

bool ParseBool(const std::string& text) {
    if (const auto number = ParseInteger(text)) return *number >= 1;
    const std::string word = ToLower(text);
    return word != "false" && word != "no" && word != "n";
}

}  // namespace vantik
