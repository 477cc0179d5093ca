#pragma once

#include <array>
#include <cstdint>

/// The version is a macro so that it can be part of other literals. The top-level CMakeLists.txt reads it from here.
#define VANTIK_VERSION "1.3.6"

namespace vantik {

inline constexpr const char* kProductName = "TARVEX VANTIK.SK";
inline constexpr const char* kProductTitle = "Vantik.SK";

inline constexpr uint32_t kHostSampleRate = 48000;  // Hz
inline constexpr uint32_t kHostChannels = 2;
inline constexpr uint32_t kDefaultChunkFrames = 64;
inline constexpr uint32_t kLargestChunkFrames = 256;

/// Hosts read this list up to its zero.
inline constexpr std::array<uint32_t, 7> kPossibleChunkFrames{32, 48, 64, 128, 240, 256, 0};

}  // namespace vantik
