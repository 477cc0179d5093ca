#pragma once

// Between mono and the stereo layouts. Mono is the mean of both channels; a count below 1 does nothing.

namespace vantik {

void StereoToMono(const float* stereo, float* mono, int frames);
void MonoToStereo(const float* mono, float* stereo, int frames);
void StereoToMono_Planar(const float* left, const float* right, float* mono, int frames);
void MonoToStereo_Planar(const float* mono, float* left, float* right, int frames);

/// A live block is 12 stereo frames of 24-bit big-endian samples.
void MonoFromLiveStereo(const void* live, float* mono);
void MonoToLiveStereo(const float* mono, void* live);

}  // namespace vantik
