#include "api/channel_layout.h"

#include <cstddef>

#include "api/sample_codec.h"

namespace vantik {
namespace {

using LiveCodec = IntegerCodec<3, std::endian::big>;
constexpr size_t kLiveFrames = 12;
constexpr size_t kLiveFrameBytes = size_t{2} * LiveCodec::kBytes;

}  // namespace

void StereoToMono(const float* stereo, float* mono, int frames) {
    for (ptrdiff_t i = 0; i < frames; ++i) mono[i] = (stereo[2 * i] + stereo[2 * i + 1]) * 0.5f;
}

void MonoToStereo(const float* mono, float* stereo, int frames) {
    for (ptrdiff_t i = 0; i < frames; ++i) stereo[2 * i] = stereo[2 * i + 1] = mono[i];
}

void StereoToMono_Planar(const float* left, const float* right, float* mono, int frames) {
    for (int i = 0; i < frames; ++i) mono[i] = (left[i] + right[i]) * 0.5f;
}

void MonoToStereo_Planar(const float* mono, float* left, float* right, int frames) {
    for (int i = 0; i < frames; ++i) left[i] = right[i] = mono[i];
}

void MonoFromLiveStereo(const void* live, float* mono) {
    for (size_t i = 0; i < kLiveFrames; ++i) {
        const uint8_t* frame = static_cast<const uint8_t*>(live) + i * kLiveFrameBytes;
        mono[i] = (LiveCodec::Decode(frame) + LiveCodec::Decode(frame + LiveCodec::kBytes)) * 0.5f;
    }
}

void MonoToLiveStereo(const float* mono, void* live) {
    for (size_t i = 0; i < kLiveFrames; ++i) {
        uint8_t* frame = static_cast<uint8_t*>(live) + i * kLiveFrameBytes;
        LiveCodec::Encode(mono[i], frame);
        LiveCodec::Encode(mono[i], frame + LiveCodec::kBytes);
    }
}

}  // namespace vantik
