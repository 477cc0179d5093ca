#pragma once

#include <string_view>
#include <utility>

namespace vantik::fuzz {

/// Tries one input; each target defines it. A fault ends the program, and so does an exception that escapes.
void Try(std::string_view input);

/// Makes every log message be formatted and none be shown. Call it before the first input.
void ListenToLog();

/// Ends the program with both texts unless the promise holds.
void Require(bool holds, std::string_view promise, std::string_view evidence = {});

inline bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != text.npos;
}

/// What stands before and behind the first separator; without one, the whole text and nothing.
std::pair<std::string_view, std::string_view> Cut(std::string_view text, std::string_view separator);

}  // namespace vantik::fuzz
