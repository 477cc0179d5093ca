/*
 * Checks printing and parsing of JSON, largely against each other: printed numbers must read back
 * as the same value, and accepted text must print as it was. The refusals are checked by their
 * parse error codes.
 */
#include "base/json.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

#include "support/json_helpers.h"

namespace vantik {
namespace {

TEST(Json, PrintsTheShortestDigitsThatReadBack) {
    // The first two are floats widened to double, so they need more digits than 3.6 and 0.1. Whole
    // numbers keep their .0, which marks them as doubles when read back.
    const std::pair<double, const char*> cases[] = {
        {3.6f, "3.5999999046325684"},
        {0.1f, "0.10000000149011612"},
        {-80, "-80.0"},
        {888880000, "888880000.0"},
        {0, "0.0"},
        {0.000001, "0.000001"},
        {1e-7, "1e-7"},
        {1.5e21, "1.5e21"},
        {5e-324, "5e-324"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(PrintJson(Json(value)), text);
    EXPECT_EQ(PrintJson(JsonArray(1, std::nan(""))), "");
}

TEST(Json, EveryDoubleSurvivesARoundTrip) {
    std::mt19937_64 random(1);
    for (int i = 0; i < 20000; ++i) {
        // Random bits reach every exponent, both signs and the subnormals. Infinities and NaN are
        // skipped, as JSON cannot write them.
        const auto value = std::bit_cast<double>(random());
        if (!std::isfinite(value)) continue;
        ASSERT_EQ(Parsed(PrintJson(Json(value))).GetDouble(), value);
    }
}

TEST(Json, KeepsOrderKindsAndEmbeddedZeros) {
    const std::string text = R"({"b":[1,-2,5.0,18446744073709551615,{}],"a\u0000x":"\"\n","b":null,"c":true})";
    // The byte order mark is accepted but not printed again. The long number is the largest
    // unsigned 64-bit integer.
    const Json value = Parsed("\xEF\xBB\xBF" + text);
    EXPECT_EQ(PrintJson(value), text);
    EXPECT_TRUE(At(value, "b.0").IsInt());
    EXPECT_FALSE(At(value, "b.2").IsInt());
    // The stored key goes on behind its zero character, so a comparison that stopped there would
    // wrongly find it.
    EXPECT_EQ(FindMember(value, "a"), nullptr);
    EXPECT_EQ(PrintJson(JsonObject("a", JsonArray(0.5)), JsonStyle::Pretty), "{\n    \"a\": [\n        0.5\n    ]\n}");
    // Too small a number becomes 0, whereas one that is too large is refused, as 9e308 below.
    EXPECT_EQ(Parsed("1e-99999").GetDouble(), 0);
}

TEST(Json, RefusesBrokenAndOverDeepText) {
    // A depth of 2 gives [[]].
    const auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(ParseJson(nested(kMaxJsonDepth)));

    const std::pair<std::string, rapidjson::ParseErrorCode> cases[] = {
        {" ", rapidjson::kParseErrorDocumentEmpty},
        {"{} {}", rapidjson::kParseErrorDocumentRootNotSingular},
        {R"({"a":)", rapidjson::kParseErrorValueInvalid},
        {"NaN", rapidjson::kParseErrorValueInvalid},
        {"9e308", rapidjson::kParseErrorNumberTooBig},
        {nested(kMaxJsonDepth + 1), rapidjson::kParseErrorTermination},
        {std::string(200000, '['), rapidjson::kParseErrorTermination},
    };
    for (const auto& [text, code] : cases) {
        JsonParseError error;
        EXPECT_FALSE(ParseJson(text, &error));
        EXPECT_EQ(error.code, code) << text.substr(0, 20);
    }
}

TEST(Json, MisuseThrows) {
    EXPECT_THROW(Json(1).GetString(), std::logic_error);
}

}  // namespace
}  // namespace vantik
