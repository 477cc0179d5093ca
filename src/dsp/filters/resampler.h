#pragma once

#include <cstddef>
#include <vector>

#include "dsp/filters/delay_line.h"

// Changes of the sample rate by a whole factor, through a linear-phase low-pass that runs at the higher rate.
// They allocate only when constructed. The block at the lower rate has an even number of frames.
namespace vantik::dsp {

struct ResamplingFilter {
    std::size_t factor;
    std::size_t taps;  ///< a multiple of the factor, plus one
    double cutoff;     ///< as a fraction of the higher rate

    /// The frames at the lower rate that the filter spans, less the current one.
    constexpr std::size_t PastFrames() const noexcept { return (taps - 1) / factor; }
};

/// Between the host's rate and the chain's.
inline constexpr ResamplingFilter kHostResampling{2, 161, 20000.0 / kChainRateHz};

/// Raises the rate. It delays by half the filter's length.
class CInterpolator {
public:
    explicit CInterpolator(const ResamplingFilter& filter);

    /// `input` has at most `kMaxBlockFrames` frames, and `output` `factor` times as many.
    void Process(ConstStereoBlock input, StereoBlock output) noexcept;

private:
    std::vector<std::vector<float>> phases_;  ///< the taps of each output frame of a group, oldest input first
    CDelayLine<2> history_;
};

/// Lowers the rate.
class CDecimator {
public:
    /// Which filtered frame of each group of `factor` is kept. The first makes the delay half the filter's length;
    /// the last shortens that by `factor - 1` frames of the higher rate.
    enum class Keep { First, Last };

    explicit CDecimator(const ResamplingFilter& filter, Keep keep = Keep::Last);

    /// `output` has at most `kMaxBlockFrames` frames, and `input` `factor` times as many.
    void Process(ConstStereoBlock input, StereoBlock output) noexcept;

private:
    /// The frames at one place in each group, and the taps that meet them.
    struct Phase {
        std::vector<float> taps;
        std::size_t pastFrames;
        CDelayLine<2> history;
    };
    std::vector<Phase> phases_;
};

}  // namespace vantik::dsp
