/*
 * Checks the C functions that look up sample formats, convert between floats and packed bytes, and
 * mix between mono and stereo. The format tests fill a whole buffer with one value and compare
 * every position, so the vector loops and the leftover samples must agree: 77 leaves 1 over in
 * steps of 4, 5 in steps of 8 and 13 in steps of 16. Bad arguments have no return value to show
 * them, so the last test reads the log instead.
 */
#include <gmock/gmock.h>

#include <array>
#include <cmath>
#include <span>
#include <vector>

#include "support/log_capture.h"
#include "vantik/vantik.h"

namespace vantik {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::Each;
using testing::ElementsAre;

/// Long enough for the vector loops and their remainders.
struct alignas(64) Samples : std::array<float, 77> {};

// Builds the input when reading and the expected output when writing from the bytes of a single
// sample.
Bytes Repeated(const Bytes& bytes, size_t times) {
    Bytes result;
    for (size_t i = 0; i < times; ++i) result.insert(result.end(), bytes.begin(), bytes.end());
    return result;
}

TEST(Formats, NamesCodesAndSizes) {
    const std::pair<const char*, uint32_t> formats[] = {{"S16_LE", 2}, {"S16_BE", 2}, {"S24_LE", 3}, {"S24_BE", 3},
                                                        {"S32_LE", 4}, {"S32_BE", 4}, {"F32_LE", 4}, {"F32_BE", 4}};
    // Codes run from 1 in the order of the table. The increment sits in the last use, so all three
    // checks of a row see the same code.
    for (int code = 1; const auto& [name, bytes] : formats) {
        EXPECT_STREQ(vantik_GetFormatName(code), name);
        EXPECT_EQ(vantik_GetFormatFromName(name), code);
        EXPECT_EQ(vantik_GetBytesFromFormat(code++), bytes);
    }
    // Names without a byte order mean little endian, as S24 gives the code of S24_LE. Lookup is
    // case sensitive, and 0 stands for unknown, including null.
    const std::pair<const char*, int> others[] = {{"S24", 3},    {"FLOAT", 7}, {"FLOAT_BE", 8},
                                                  {"s16_le", 0}, {"", 0},      {nullptr, 0}};
    for (const auto& [name, code] : others) EXPECT_EQ(vantik_GetFormatFromName(name), code);
    EXPECT_EQ(vantik_GetFormatName(0), nullptr);
    EXPECT_EQ(vantik_GetFormatName(9), nullptr);
}

// One sample as a float and as its bytes in the given format; the reading and writing tests both
// use it.
struct Case {
    int format;
    float sample;
    Bytes bytes;
};

TEST(Conversion, ReadsEveryFormat) {
    // 16-bit values are divided by 32767, so 7FFF is exactly 1 and 8000 falls slightly below -1.
    // The 24-bit and 32-bit values are divided by powers of two, so 800000 is exactly -1.
    const Case cases[] = {
        {VANTIK_FORMAT_S16_LE, -1.0000305f, {0x00, 0x80}}, {VANTIK_FORMAT_S16_BE, 1, {0x7F, 0xFF}},
        {VANTIK_FORMAT_S24_LE, -1, {0x00, 0x00, 0x80}},    {VANTIK_FORMAT_S24_BE, 0.5, {0x40, 0x00, 0x00}},
        {VANTIK_FORMAT_S32_LE, 0x1p-31f, {1, 0, 0, 0}},    {VANTIK_FORMAT_S32_BE, -0.5, {0xC0, 0, 0, 0}},
        {VANTIK_FORMAT_F32_LE, 1.5, {0, 0, 0xC0, 0x3F}},   {VANTIK_FORMAT_F32_BE, 1.5, {0x3F, 0xC0, 0, 0}},
    };
    for (const auto& [format, sample, bytes] : cases) {
        Samples samples{};
        vantik_AudioConvertFrom(Repeated(bytes, samples.size()).data(), samples.data(), samples.size(), format);
        EXPECT_THAT(samples, Each(sample)) << vantik_GetFormatName(format);
    }
}

TEST(Conversion, WritingTruncatesSaturatesAndSilencesNan) {
    // Writing cuts off the fraction: 0.99999 times 32767 is 32766.67 and becomes 7FFE. For 24 bits
    // 0.5 gives 3FFFFF, one less than the 400000 that reads as 0.5. In 32 bits, 1 becomes
    // 7FFFFF80, the largest float below 2^31, while 2 saturates to 7FFFFFFF.
    const Case cases[] = {
        {VANTIK_FORMAT_S16_LE, 1, {0xFF, 0x7F}},
        {VANTIK_FORMAT_S16_LE, -1, {0x01, 0x80}},
        {VANTIK_FORMAT_S16_LE, 0.99999f, {0xFE, 0x7F}},
        {VANTIK_FORMAT_S16_BE, 1e30f, {0x7F, 0xFF}},
        {VANTIK_FORMAT_S16_BE, -2, {0x80, 0x00}},
        {VANTIK_FORMAT_S16_LE, NAN, {0, 0}},
        {VANTIK_FORMAT_S24_BE, 0.5, {0x3F, 0xFF, 0xFF}},
        {VANTIK_FORMAT_S24_LE, -INFINITY, {0, 0, 0x80}},
        {VANTIK_FORMAT_S32_LE, 1, {0x80, 0xFF, 0xFF, 0x7F}},
        {VANTIK_FORMAT_S32_BE, -1, {0x80, 0, 0, 0x80}},
        {VANTIK_FORMAT_S32_BE, 2, {0x7F, 0xFF, 0xFF, 0xFF}},
        {VANTIK_FORMAT_S32_BE, -2, {0x80, 0, 0, 0}},
        {VANTIK_FORMAT_S32_LE, NAN, {0, 0, 0, 0}},
        {VANTIK_FORMAT_F32_BE, 1.5, {0x3F, 0xC0, 0, 0}},
    };
    for (const auto& [format, sample, bytes] : cases) {
        Samples samples{};
        samples.fill(sample);
        // The filler occurs in none of the expected bytes, so a position that was not written
        // shows up.
        Bytes written(samples.size() * bytes.size(), 0x55);
        vantik_AudioConvertTo(samples.data(), written.data(), samples.size(), format);
        EXPECT_EQ(written, Repeated(bytes, samples.size())) << vantik_GetFormatName(format) << ' ' << sample;
    }
}

TEST(Conversion, BetweenMonoAndStereo) {
    Samples stereo{{1, 0, -1, 0.5}}, mono{}, left{}, right{};
    vantik_StereoToMono(stereo.data(), mono.data(), 2);
    vantik_MonoToStereo(mono.data(), stereo.data(), 2);
    // The count is in frames: (1, 0) and (-1, 0.5) average to 0.5 and -0.25. The fifth value is
    // still 0, so nothing was written past the second frame.
    EXPECT_THAT(std::span(stereo).first(5), ElementsAre(0.5, 0.5, -0.25, -0.25, 0));

    vantik_MonoToStereo_Planar(mono.data(), left.data(), right.data(), 2);
    // Makes the channels differ, so that the mean of 0.5 and 1.5 is 1 and a plain copy of one side
    // would fail.
    right[0] = 1.5;
    vantik_StereoToMono_Planar(left.data(), right.data(), mono.data(), 2);
    // A negative count must write nothing; otherwise the first mono value would return to 0.5.
    vantik_StereoToMono(stereo.data(), mono.data(), -5);
    EXPECT_THAT(std::span(mono).first(3), ElementsAre(1, -0.25, 0));

    // Twelve frames of 24-bit big endian samples, 0.75 on the left and 0.25 on the right, with a
    // mean of 0.5.
    Bytes live = Repeated({0x60, 0, 0, 0x20, 0, 0}, 12);
    vantik_AudioMonoFromLiveStereo(live.data(), mono.data());
    EXPECT_THAT(std::span(mono).first(12), Each(0.5));
    vantik_AudioMonoToLiveStereo(mono.data(), live.data());
    EXPECT_EQ(live, Repeated({0x3F, 0xFF, 0xFF}, 24));
}

TEST(Conversion, BadArgumentsAreLoggedAndWriteNothing) {
    const CLogCapture log(vantik_SetLoggerCallback);
    // The source holds ones and the destination zeros, so any write from the source would be seen.
    // Adding 1 to a pointer moves it four bytes off the 64-byte alignment.
    Samples source{{1, 1, 1, 1}}, destination{};
    vantik_StereoToMono(source.data(), destination.data() + 1, 2);
    vantik_AudioConvertFrom(source.data(), destination.data() + 1, 2, VANTIK_FORMAT_F32_LE);
    vantik_AudioConvertTo(source.data() + 1, destination.data(), 2, VANTIK_FORMAT_F32_LE);
    vantik_AudioConvertFrom(nullptr, destination.data(), 2, VANTIK_FORMAT_F32_LE);
    vantik_AudioConvertFrom(source.data(), destination.data(), 2, 9);
    EXPECT_THAT(destination, Each(0));
    // The whole text is compared, so each bad call logs exactly one line, in the order of the
    // calls.
    EXPECT_EQ(log.Text(),
              "vantik_StereoToMono with unaligned pointers\n"
              "vantik_AudioConvertFrom with unaligned output pointer\n"
              "vantik_AudioConvertTo with unaligned input pointer\n"
              "vantik_AudioConvertFrom with null pointer\n"
              "  unhandled format of audio\n");
    EXPECT_EQ(log.Lines().back().severity, Severity::Fatal);
}

}  // namespace
}  // namespace vantik
