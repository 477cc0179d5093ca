#include "base/json.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>

#include <cstdint>
#include <vector>

#include "base/parse_whole.h"

namespace vantik {
namespace {

/// Nothing when the number is too big for a double; one that is too small becomes zero.
std::optional<Json> ParseNumber(std::string_view text) {
    if (const auto number = ParseWhole<int64_t>(text)) return Json(*number);
    if (const auto number = ParseWhole<uint64_t>(text)) return Json(*number);
    if (const auto number = ParseWhole<double>(text)) return Json(*number);
    const bool tiny = text.find("e-") != std::string_view::npos || text.find("E-") != std::string_view::npos ||
                      text.find_first_of("eE") == std::string_view::npos;
    return tiny ? std::optional(Json(0.0)) : std::nullopt;
}

/// Builds a value from the reader's events. It limits the depth, and converts numbers itself because RapidJSON's
/// exact conversion reads outside its tables for extreme exponents.
class CTreeBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, CTreeBuilder> {
public:
    bool Null() { return Add(Json()); }
    bool Bool(bool value) { return Add(Json(value)); }
    bool String(const char* text, rapidjson::SizeType length, bool) { return Add(Json(text, length, jsonAllocator)); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        auto number = ParseNumber({text, length});
        numberTooBig_ = !number;
        return number && Add(std::move(*number));
    }
    bool StartObject() { return ++depth_ <= kMaxJsonDepth; }
    bool StartArray() { return ++depth_ <= kMaxJsonDepth; }

    bool EndObject(rapidjson::SizeType count) {
        Json object = JsonObject();
        const size_t first = values_.size() - 2 * size_t{count};
        for (size_t i = first; i < values_.size(); i += 2) object.AddMember(values_[i], values_[i + 1], jsonAllocator);
        return Close(first, std::move(object));
    }

    bool EndArray(rapidjson::SizeType count) {
        Json array = JsonArray();
        array.Reserve(count, jsonAllocator);
        const size_t first = values_.size() - count;
        for (size_t i = first; i < values_.size(); ++i) array.PushBack(values_[i], jsonAllocator);
        return Close(first, std::move(array));
    }

    Json TakeRoot() { return std::move(values_.front()); }
    bool NumberTooBig() const { return numberTooBig_; }

private:
    bool Add(Json value) {
        values_.push_back(std::move(value));
        return true;
    }

    bool Close(size_t first, Json container) {
        --depth_;
        values_.resize(first);
        return Add(std::move(container));
    }

    std::vector<Json> values_;  // the keys and values of the containers that are still open
    int depth_ = 0;
    bool numberTooBig_ = false;
};

}  // namespace

const char* JsonParseError::Text() const {
    return rapidjson::GetParseError_En(code);
}

std::optional<Json> ParseJson(std::string_view text, JsonParseError* error) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    for (const char byte : kByteOrderMark) {
        if (text.starts_with(byte)) text.remove_prefix(1);
    }

    rapidjson::MemoryStream input(text.data(), text.size());
    CTreeBuilder builder;
    CJsonAllocator stackAllocator;
    rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, CJsonAllocator> reader(&stackAllocator);
    const auto result = reader.Parse<rapidjson::kParseNumbersAsStringsFlag>(input, builder);
    if (!result.IsError()) return builder.TakeRoot();
    if (error) *error = {builder.NumberTooBig() ? rapidjson::kParseErrorNumberTooBig : result.Code(), result.Offset()};
    return std::nullopt;
}

}  // namespace vantik
