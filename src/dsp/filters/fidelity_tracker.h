#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

#include "dsp/filters/crossover.h"
#include "dsp/filters/units.h"

namespace vantik::dsp {

/// Measures the programme's spectral balance: how far the smoothed level of each band lies from the mean of all bands
/// of its channel. The dynamics stages move their thresholds along with it, so that the balance survives them.
template <std::size_t Bands>
class CFidelityTracker {
    static constexpr int kLanes = kLanesFor<Bands>;

public:
    /// `coefficient` is a `SettlingCoefficient` per frame.
    [[gnu::flatten]] void Follow(ConstBlock<kLanes> bands, float coefficient) noexcept {
        // Frame by frame, each step of the smoother would wait for the last. This is four steps in one.
        const auto older = [=](float weight) { return weight - weight * coefficient; };
        const std::array weights{older(older(older(coefficient))), older(older(coefficient)), older(coefficient),
                                 coefficient};
        const float total = weights[0] + weights[1] + weights[2] + weights[3];

        Lanes<kLanes> levels = levels_;
        for (std::size_t frame = 0; frame < bands.size(); frame += weights.size()) {
            const auto weighted = [&](std::size_t step) { return bands[frame + step].abs() * weights[step]; };
            const Lanes<kLanes> inflow = weighted(0) + weighted(1) + weighted(2) + weighted(3);
            levels += inflow - levels * total;
        }
        levels_ = levels;
    }

    /// Raises both channels of each band to the higher of their levels.
    void Link() noexcept { levels_ = LinkChannels(levels_); }

    /// Each lane's smoothed level.
    const Lanes<kLanes>& Levels() const noexcept { return levels_; }

    /// Forgets what it has read, so that what it reads from now on stands alone, weighed as the past is.
    void Forget() noexcept { levels_.setZero(); }

    /// The levels as though the programme had come `gain` times as loud all along before it read `earlier`, of which
    /// `kept` is still in them: the smoother is linear, so that part scales with the programme, and what it has read
    /// since stands as it is.
    void Lift(const Lanes<kLanes>& earlier, float kept, const Lanes<kLanes>& gain) noexcept {
        levels_ += earlier * kept * (gain - 1);
    }

    /// In dB; positive for a band above the mean.
    Lanes<kLanes> Deviations() const noexcept {
        const StereoFrame mean = (SumOfBands(levels_) / static_cast<float>(Bands)).max(kLowestMean);
        return QuickLinearToDb(levels_) - QuickLinearToDb(mean).template replicate<kLanes / 2, 1>();
    }

private:
    static constexpr float kLowestMean = 1.0115795e-05f;  // -99.9 dB

    Lanes<kLanes> levels_ = Lanes<kLanes>::Zero();
};

/// The factor on each lane's threshold: a share (0 for none, to 1) of its deviation, but no more than 20 dB.
template <int N>
Lanes<N> FidelityGains(const Lanes<N>& deviations, const Lanes<N>& share) noexcept {
    constexpr float kRangeDb = 20;
    return QuickDbToLinear((deviations * share).max(-kRangeDb).min(kRangeDb));
}

/// The share of the deviation that a stage which limits between two gains of the ceiling applies. The limiter holds
/// the signal back between them, so a share that stepped would leave the two gains apart for that long, a click: a new
/// share is followed over some 300 ms, long beside any such delay, block by block. The first block takes it as it is.
template <int N>
class CFidelityShare {
public:
    const Lanes<N>& Follow(const Lanes<N>& target, std::size_t frames) noexcept {
        if (!started_) {
            share_ = target;
            started_ = true;
        }
        const float step = std::min(1.0f, static_cast<float>(frames) / kGlideFrames);
        share_ += (target - share_) * step;
        return share_;
    }

private:
    static constexpr float kGlideFrames = 0.3f * kChainRateHz;

    Lanes<N> share_ = Lanes<N>::Zero();
    bool started_ = false;
};

/// Puts a ceiling's factor on the signal before a stage that holds it back, and takes it off again after the stage.
/// The factor moves from block to block, with the programme's balance and the share that glides; within a block it is
/// taken from the last block's factor to this one's frame by frame. Stepped at each block's start, a share gliding
/// to its new value clicked in long blocks: four times as loud in blocks of 512 frames as in blocks of 128.
template <int N>
class CCeilingGlide {
public:
    /// This block's factor. The first block takes it at once.
    void Follow(const Lanes<N>& ceiling) noexcept {
        from_ = started_ ? to_ : ceiling;
        to_ = ceiling;
        started_ = true;
    }

    /// Divides the block by the factor, before the stage.
    void Lower(Block<N> block) const noexcept { Glide(block, from_.inverse(), to_.inverse()); }

    /// Multiplies it by the factor again, after the stage.
    void Raise(Block<N> block) const noexcept { Glide(block, from_, to_); }

private:
    static void Glide(Block<N> block, const Lanes<N>& from, const Lanes<N>& to) noexcept {
        if ((from == to).all()) [[likely]] {
            Scale(block, to);
            return;
        }
        const Lanes<N> step = (to - from) / static_cast<float>(block.size());
        Lanes<N> gain = from;
        for (std::size_t frame = 0; frame < block.size(); ++frame) {
            gain += step;
            block[frame] *= gain;
        }
    }

    Lanes<N> from_ = Lanes<N>::Ones();
    Lanes<N> to_ = Lanes<N>::Ones();
    bool started_ = false;
};

}  // namespace vantik::dsp
