#pragma once

#include <ctime>
#include <string>

namespace vantik {

/// A calendar date and time in UTC, to the second. It keeps its fields as they were given; all zero means "no date".
struct Date {
    std::tm fields{};

    static Date FromTime(std::time_t time);
    static Date Now() { return FromTime(std::time(nullptr)); }

    /// Reads "2024-05-01T10:20:30Z" or "2024-05-01 10:20:30". Any other text is logged, and gives the fields that
    /// could be read.
    static Date Parse(const std::string& text);

    bool IsSet() const { return *this != Date{}; }

    /// Seconds since 1970; "no date" lies far before that.
    std::time_t ToTime() const;

    /// In the form "2024-05-01T10:20:30Z".
    std::string ToText() const;

    /// True for the same instant: 32 January equals 1 February.
    bool operator==(const Date& other) const;
};

}  // namespace vantik
