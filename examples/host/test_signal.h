#pragma once

#include <cstdint>
#include <random>
#include <span>

/// An endless little groove of drum, chords and hi-hat, with something in every band and a slow swell for the AGC.
class CTestSignal {
public:
    /// Fills the buffer with interleaved stereo and returns it.
    std::span<float> Read(std::span<float> buffer);

private:
    int64_t frame_ = 0;
    std::minstd_rand random_;
    std::uniform_real_distribution<double> noise_{-1, 1};
};
