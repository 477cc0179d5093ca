#include "base/json.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace vantik {
namespace {

using NumberText = std::array<char, 32>;

/// The shortest digits that read back, in RapidJSON's layout: "-80.0", "0.001", "1e-7", "1.5e21".
std::string_view FormatDouble(double value, NumberText& text) {
    char* const begin = text.data();
    const double magnitude = std::abs(value);
    if (magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21)) {
        char* end = std::to_chars(begin, begin + text.size(), value, std::chars_format::fixed).ptr;
        if (std::find(begin, end, '.') == end) end = std::copy_n(".0", 2, end);
        return {begin, end};
    }
    char* const end = std::to_chars(begin, begin + text.size(), value, std::chars_format::scientific).ptr;
    char* const exponentText = std::find(begin, end, 'e') + 1;
    int exponent = 0;
    std::from_chars(exponentText + (*exponentText == '+'), end, exponent);
    return {begin, std::to_chars(exponentText, end, exponent).ptr};
}

/// A RapidJSON writer whose doubles come from `FormatDouble`; its own last digit is sometimes off by one.
template <class Writer>
struct ExactWriter : Writer {
    using Writer::Writer;

    bool Double(double value) {
        if (!std::isfinite(value)) return false;
        NumberText buffer;
        const std::string_view text = FormatDouble(value, buffer);
        return this->RawValue(text.data(), text.size(), rapidjson::kNumberType);
    }
};

using Buffer = rapidjson::GenericStringBuffer<rapidjson::UTF8<>, CJsonAllocator>;
using CompactWriter = rapidjson::Writer<Buffer, rapidjson::UTF8<>, rapidjson::UTF8<>, CJsonAllocator>;
using PrettyWriter = rapidjson::PrettyWriter<Buffer, rapidjson::UTF8<>, rapidjson::UTF8<>, CJsonAllocator>;

template <class Writer>
std::string Print(const Json& value) {
    Buffer buffer;
    ExactWriter<Writer> writer(buffer);
    return value.Accept(writer) ? std::string(buffer.GetString(), buffer.GetSize()) : std::string();
}

}  // namespace

std::string PrintJson(const Json& value, JsonStyle style) {
    return style == JsonStyle::Pretty ? Print<PrettyWriter>(value) : Print<CompactWriter>(value);
}

}  // namespace vantik
