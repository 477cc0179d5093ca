#pragma once

#include <array>
#include <cstddef>

#include "dsp/filters/units.h"

// Level detectors that measure each half wave, from one zero crossing to the next, and so have no ripple and no time
// constant. Digital silence crosses nothing: the level then stays where it was.
//
// Their `Step` takes one frame. A loop runs fastest on a local copy of the detector, which can stay in registers.
namespace vantik::dsp {

/// The most half waves that a detector can look back over.
inline constexpr int kMaxHalfWaves = 6;

/// Finds the zero crossings in each lane and keeps a value for each of the last `Depth` half waves.
template <int N, int Depth>
class CHalfWaveMemory {
public:
    /// Where `x` starts a new half wave, stores `ended` as the value of the last one. Returns those lanes.
    CLaneMask<N> Step(const Lanes<N>& x, const Lanes<N>& ended) noexcept {
        const Lanes<N> zero = Lanes<N>::Zero();
        const Lanes<N> one = Lanes<N>::Ones();
        const auto crossing = Less(x * polarity_, zero);
        // Not taken from `crossing`, so that the next frame need not wait for it.
        polarity_ = Select(Less(x, zero), -one, Select(Less(zero, x), one, polarity_));
#pragma GCC unroll 8
        for (int age = Depth - 1; age > 0; --age) {
            values_[age].lanes = Select(crossing, values_[age - 1].lanes, values_[age].lanes);
        }
        values_[0].lanes = Select(crossing, ended, values_[0].lanes);
        return crossing;
    }

    /// The values kept, each `gain` times as large.
    void Scale(const Lanes<N>& gain) noexcept {
        for (Value& value : values_) value.lanes *= gain;
    }

    /// The largest value of the last `halfWaves` complete half waves.
    Lanes<N> Largest(int halfWaves) const noexcept {
        Lanes<N> largest = values_[0].lanes;
#pragma GCC unroll 8
        for (int age = 1; age < Depth; ++age) {
            if (age < halfWaves) {
                largest = largest.max(values_[age].lanes);
            }
        }
        return largest;
    }

private:
    struct Value {
        Lanes<N> lanes = Lanes<N>::Zero();
    };

    Lanes<N> polarity_ = Lanes<N>::Ones();
    std::array<Value, Depth> values_;  ///< newest first
};

/// The peak of the last complete half waves, or of the one in progress when that is higher.
template <int N, int Depth = 1>
class CHalfWavePeakDetector {
public:
    Lanes<N> Step(const Lanes<N>& x, int halfWaves = 1) noexcept {
        const auto crossing = memory_.Step(x, peak_);
        peak_ = Select(crossing, x.abs(), peak_.max(x.abs()));
        return memory_.Largest(halfWaves).max(peak_);
    }

    /// As if what it has read had been `gain` times as loud.
    void Scale(const Lanes<N>& gain) noexcept {
        memory_.Scale(gain);
        peak_ *= gain;
    }

private:
    CHalfWaveMemory<N, Depth> memory_;
    Lanes<N> peak_ = Lanes<N>::Zero();
};

/// The largest mean magnitude of the last complete half waves: 2/pi of the peak for a sine.
template <int N>
class CHalfWaveMeanDetector {
public:
    Lanes<N> Step(const Lanes<N>& x, int halfWaves) noexcept {
        const auto crossing = memory_.Step(x, sum_ / count_);
        sum_ = Select(crossing, x.abs(), sum_ + x.abs());
        count_ = Select(crossing, Lanes<N>::Ones(), count_ + 1);
        return memory_.Largest(halfWaves);
    }

    /// As if what it has read had been `gain` times as loud.
    void Scale(const Lanes<N>& gain) noexcept {
        memory_.Scale(gain);
        sum_ *= gain;
    }

private:
    CHalfWaveMemory<N, kMaxHalfWaves> memory_;
    Lanes<N> sum_ = Lanes<N>::Zero();
    Lanes<N> count_ = Lanes<N>::Ones();
};

/// The detector of the levelling stages: peak or mean. The kind that is not in use keeps its state.
template <int N>
class CHalfWaveDetector {
public:
    struct Mode {
        bool peak = false;
        bool linked = false;  ///< both channels of a band read the higher of their levels
        int halfWaves = 1;    ///< 1 to `kMaxHalfWaves`
    };

    /// Writes the level of each frame, at least `kLevelFloor`. `levels` may be `block` itself.
    void Follow(ConstBlock<N> block, Block<N> levels, Mode mode) noexcept {
        if (mode.peak) {
            Run(peak_, block, levels, mode);
        } else {
            Run(mean_, block, levels, mode);
        }
    }

    /// As if what it has read had been `gain` times as loud, in both kinds.
    void Scale(const Lanes<N>& gain) noexcept {
        peak_.Scale(gain);
        mean_.Scale(gain);
    }

private:
    [[gnu::flatten]] static void Run(auto& state, ConstBlock<N> block, Block<N> levels, Mode mode) noexcept {
        auto detector = state;
        for (std::size_t frame = 0; frame < block.size(); ++frame) {
            const Lanes<N> level = detector.Step(block[frame], mode.halfWaves).max(kLevelFloor);
            levels[frame] = mode.linked ? LinkChannels(level) : level;
        }
        state = detector;
    }

    CHalfWavePeakDetector<N, kMaxHalfWaves> peak_;
    CHalfWaveMeanDetector<N> mean_;
};

}  // namespace vantik::dsp
