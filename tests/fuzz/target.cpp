/*
 * Ends the program at the first broken promise, after printing it, and turns a log message about a
 * failed request into such a break.
 */
#include "fuzz/target.h"

#include <cstdlib>
#include <iostream>

#include "base/log.h"

namespace vantik::fuzz {

void ListenToLog() {
    SetLogSeverity(Severity::Debug);
    SetHostLogCallback([](int, const char* text) {
        Require(!std::string_view(text).starts_with("Request failed: "), "no exception leaves a route", text);
    });
}

void Require(bool holds, std::string_view promise, std::string_view evidence) {
    if (holds) return;
    std::cerr << "Broken promise: " << promise << '\n' << evidence << '\n';
    std::abort();
}

std::pair<std::string_view, std::string_view> Cut(std::string_view text, std::string_view separator) {
    const size_t at = text.find(separator);
    if (at == text.npos) return {text, ""};
    // "a b c" cut at " " gives "a" and "b c", both pointing into `text`.
    return {text.substr(0, at), text.substr(at + separator.size())};
}

}  // namespace vantik::fuzz
