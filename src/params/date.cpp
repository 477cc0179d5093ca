#include "params/date.h"

#include <iomanip>
#include <locale>
#include <sstream>
#include <tuple>

#include "base/log.h"

namespace vantik {
namespace {

constexpr const char* kIsoFormat = "%Y-%m-%dT%H:%M:%SZ";
constexpr const char* kPlainFormat = "%Y-%m-%d %H:%M:%S";

/// The fields that say when; the others are derived from them.
auto CalendarFields(auto& fields) {
    return std::tie(fields.tm_year, fields.tm_mon, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec);
}

/// Reads as many fields as the text gives and returns the state in which the stream ended.
std::ios::iostate ReadFields(const std::string& text, const std::string& format, Date& date) {
    // A stream takes a text that ends early for a success, so the text is given an end that fits no field.
    std::istringstream stream(text + '\0');
    stream.imbue(std::locale::classic());
    std::tm read{};
    stream >> std::get_time(&read, format.c_str());
    CalendarFields(date.fields) = CalendarFields(read);
    const bool atEnd = stream.rdbuf()->in_avail() <= 1;
    return atEnd ? stream.rdstate() | std::ios::eofbit : stream.rdstate();
}

}  // namespace

Date Date::FromTime(std::time_t time) {
    Date date;
    gmtime_r(&time, &date.fields);
    return date;
}

Date Date::Parse(const std::string& text) {
    Date iso;
    if (!(ReadFields(text, kIsoFormat, iso) & std::ios::failbit)) return iso;

    Date plain;
    const auto state = ReadFields(text, kPlainFormat, plain);
    if (!(state & std::ios::failbit)) return plain;

    VANTIK_LOG(Warn) << "Failed to parse date '" << text << "' failed:1 eof:" << (state & std::ios::eofbit ? 1 : 0);
    return iso;
}

std::time_t Date::ToTime() const {
    std::tm normalised = fields;
    return timegm(&normalised);
}

std::string Date::ToText() const {
    char text[100];
    return {text, std::strftime(text, sizeof text, kIsoFormat, &fields)};
}

bool Date::operator==(const Date& other) const {
    // Every poll of every client compares all dates of the preset list, and they are nearly always plain copies.
    return CalendarFields(fields) == CalendarFields(other.fields) || ToTime() == other.ToTime();
}

}  // namespace vantik
