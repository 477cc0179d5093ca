#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "api/audio_format.h"
#include "base/product.h"

namespace vantik {

/// Room for the largest chunk of interleaved stereo.
struct alignas(64) ChunkBuffer : std::array<float, size_t{kLargestChunkFrames} * kHostChannels> {};

/// Cuts a host's packets into whole chunks, has each processed, and keeps the result until the host takes it.
/// Counts are in frames. Audio thread; allocates nothing.
class CAudioPacketQueue {
public:
    /// Works on one chunk in place.
    using Processor = std::function<void(float* chunk)>;

    static constexpr uint32_t kOutputCapacity = 4096;

    CAudioPacketQueue(uint32_t framesPerChunk, Processor process)
        : framesPerChunk_(framesPerChunk), process_(std::move(process)) {}

    /// Returns the frames at the end of the packet that were not taken, for want of room in the output.
    uint32_t AddAudio(const void* packet, uint32_t frames, const AudioFormat& format);

    /// Completes the waiting frames to a chunk, if the output has room for it, and returns the frames of silence.
    uint32_t AddPadAudio();

    uint32_t GetOutputCount() const { return outputCount_; }
    uint32_t GetAudio(void* packet, uint32_t maxFrames, const AudioFormat& format);

private:
    bool HasRoomForChunk() const { return outputCount_ + framesPerChunk_ <= kOutputCapacity; }
    void ProcessChunk();

    ChunkBuffer chunk_{};
    std::array<float, size_t{kOutputCapacity} * kHostChannels> output_{};  // a ring
    const uint32_t framesPerChunk_;
    const Processor process_;
    uint32_t waiting_ = 0;  // in `chunk_`; between calls, less than a chunk
    uint32_t outputStart_ = 0;
    uint32_t outputCount_ = 0;
};

}  // namespace vantik
