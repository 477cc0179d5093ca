#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

// One sample between a host's bytes and a float with full scale 1.0.

namespace vantik {

/// The lowest `bytes` bytes of a word, in memory.
template <uint32_t bytes, std::endian order>
struct PackedWord {
    static uint32_t Load(const uint8_t* source) {
        uint32_t word = 0;
        for (uint32_t i = 0; i < bytes; ++i) word |= uint32_t{source[i]} << Shift(i);
        return word;
    }

    static void Store(uint32_t word, uint8_t* destination) {
        for (uint32_t i = 0; i < bytes; ++i) destination[i] = static_cast<uint8_t>(word >> Shift(i));
    }

    static constexpr uint32_t Shift(uint32_t byte) {
        return 8 * (order == std::endian::little ? byte : bytes - 1 - byte);
    }
};

/// Integers are written by truncation, without dither, so a round trip is not the identity.
template <uint32_t bytes, std::endian order>
struct IntegerCodec {
    static constexpr uint32_t kBytes = bytes;
    static constexpr int kUnusedBits = 32 - 8 * bytes;
    static constexpr int32_t kHighest = std::numeric_limits<int32_t>::max() >> kUnusedBits;

    /// For 32 bits, the largest float below 2^31.
    static constexpr float kEncodeScale = bytes == 4 ? 2147483520.f : static_cast<float>(kHighest);
    static constexpr float kDecodeScale = bytes == 2 ? 1.f / 32767 : 1.f / static_cast<float>(kHighest + 1.0);

    static float Decode(const uint8_t* source) {
        const auto word = static_cast<int32_t>(PackedWord<bytes, order>::Load(source) << kUnusedBits) >> kUnusedBits;
        return static_cast<float>(word) * kDecodeScale;
    }

    static void Encode(float sample, uint8_t* destination) {
        PackedWord<bytes, order>::Store(static_cast<uint32_t>(Saturate(sample * kEncodeScale)), destination);
    }

    static int32_t Saturate(float scaled) {
        constexpr auto kLowest = static_cast<float>(-kHighest - 1);
        const float limited = std::isnan(scaled) ? 0 : std::clamp(scaled, kLowest, kEncodeScale);
        return scaled > kEncodeScale ? kHighest : static_cast<int32_t>(limited);
    }
};

template <std::endian order>
struct FloatCodec {
    static constexpr uint32_t kBytes = 4;

    static float Decode(const uint8_t* source) { return std::bit_cast<float>(PackedWord<4, order>::Load(source)); }

    static void Encode(float sample, uint8_t* destination) {
        PackedWord<4, order>::Store(std::bit_cast<uint32_t>(sample), destination);
    }
};

}  // namespace vantik
