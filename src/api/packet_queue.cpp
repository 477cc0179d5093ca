#include "api/packet_queue.h"

#include <algorithm>

namespace vantik {
namespace {

constexpr size_t Samples(uint32_t frames) {
    return size_t{frames} * kHostChannels;
}

}  // namespace

uint32_t CAudioPacketQueue::AddAudio(const void* packet, uint32_t frames, const AudioFormat& format) {
    const auto* source = static_cast<const uint8_t*>(packet);
    while (frames > 0) {
        const uint32_t taken = std::min(frames, framesPerChunk_ - waiting_);
        const bool completesChunk = waiting_ + taken == framesPerChunk_;
        if (completesChunk && !HasRoomForChunk()) break;

        format.ConvertFrom(source, chunk_.data() + Samples(waiting_), Samples(taken));
        source += Samples(taken) * format.bytes;
        frames -= taken;
        waiting_ += taken;
        if (completesChunk) ProcessChunk();
    }
    return frames;
}

uint32_t CAudioPacketQueue::AddPadAudio() {
    if (waiting_ == 0 || !HasRoomForChunk()) return 0;
    const uint32_t silence = framesPerChunk_ - waiting_;
    std::fill_n(chunk_.data() + Samples(waiting_), Samples(silence), 0.f);
    ProcessChunk();
    return silence;
}

uint32_t CAudioPacketQueue::GetAudio(void* packet, uint32_t maxFrames, const AudioFormat& format) {
    const uint32_t frames = std::min(outputCount_, maxFrames);
    const uint32_t beforeWrap = std::min(frames, kOutputCapacity - outputStart_);
    auto* destination = static_cast<uint8_t*>(packet);
    format.ConvertTo(output_.data() + Samples(outputStart_), destination, Samples(beforeWrap));
    format.ConvertTo(output_.data(), destination + Samples(beforeWrap) * format.bytes, Samples(frames - beforeWrap));

    outputStart_ = (outputStart_ + frames) % kOutputCapacity;
    outputCount_ -= frames;
    return frames;
}

void CAudioPacketQueue::ProcessChunk() {
    process_(chunk_.data());
    waiting_ = 0;

    const uint32_t end = (outputStart_ + outputCount_) % kOutputCapacity;
    const uint32_t beforeWrap = std::min(framesPerChunk_, kOutputCapacity - end);
    std::copy_n(chunk_.data(), Samples(beforeWrap), output_.data() + Samples(end));
    std::copy_n(chunk_.data() + Samples(beforeWrap), Samples(framesPerChunk_ - beforeWrap), output_.data());
    outputCount_ += framesPerChunk_;
}

}  // namespace vantik
