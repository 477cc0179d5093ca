#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "dsp/filters/delay_line.h"
#include "dsp/filters/half_wave_detector.h"
#include "dsp/filters/power_curve.h"
#include "dsp/filters/sliding_maximum.h"
#include "dsp/filters/units.h"

namespace vantik::dsp {

/// The peaks that a look-ahead limiter answers to.
enum class LookaheadView {
    UpToNewest,    ///< those in the delay, up to the frame that has just come in
    BeforeNewest,  ///< the same window one frame earlier
    LinkedBlock,   ///< for a whole block, the highest of both channels in it and in the longest delay before it
};

/// The peak limiter inside the six-band and the final limiter. It delays the signal, and steers the gain of each lane
/// so that a peak is down to full scale by the time it comes out, as far as the attack rate allows.
template <int N>
class CLookaheadCore {
public:
    struct Controls {
        float latencyMs;
        float speed;  ///< how many times over the gain would arrive within the delay
        Lanes<N> attackDbPerSecond;
        Lanes<N> releaseDbPerSecond;
        LookaheadView view;
    };

    struct Settings {
        std::size_t delayFrames = 1;
        LookaheadView view = LookaheadView::UpToNewest;
        CPowerCurve<N> curve;                 ///< from the peak that would come out to the gain's factor per frame
        Lanes<N> attack = Lanes<N>::Ones();   ///< the smallest such factor
        Lanes<N> release = Lanes<N>::Ones();  ///< the largest
        /// Other than 0, the core keeps how loud the peaks that come in are under this number (`Watched`), so that
        /// a change can tell how far a new sound moves the level into it. Between changes it costs a test a block.
        std::uint32_t watch = 0;
        /// Watched, the core keeps the level that its peaks typically reach over the last `kTypicalSeconds`, not
        /// the loudest peak since the watch began (`Watched`).
        bool watchTypical = false;
        /// While a change settles: 1 in the lanes whose fall it has sped towards the old sound's gain.
        Lanes<N> spedDown = Lanes<N>::Zero();
    };

    static Settings Prepare(const Controls& controls, std::size_t longestDelayFrames) {
        const double wanted = std::ceil(controls.latencyMs * (kChainRateHz / 1000.0));
        const double frames = std::clamp(wanted, 1.0, static_cast<double>(longestDelayFrames));
        const auto isLimited = Less(controls.attackDbPerSecond, Lanes<N>::Constant(kUnlimitedDbPerSecond));
        return {
            .delayFrames = static_cast<std::size_t>(frames),
            .view = controls.view,
            .curve = CPowerCurve<N>(Lanes<N>::Constant(static_cast<float>(-controls.speed / frames))),
            .attack = Select(isLimited, FallFactor(controls.attackDbPerSecond), Lanes<N>::Zero()),
            .release = RiseFactor(controls.releaseDbPerSecond),
        };
    }

    explicit CLookaheadCore(std::size_t longestDelayFrames)
        : longestDelay_(longestDelayFrames), peaks_(longestDelay_ + kMaxBlockFrames, 1), delay_(longestDelay_) {}

    /// Returns the lowest gain of each lane.
    Lanes<N> Process(Block<N> block, const Settings& settings) noexcept { return Run<false>(block, settings, {}); }

    /// The same, and keeps the gain of each frame in `gains`, which holds as many frames as `block`.
    Lanes<N> Process(Block<N> block, const Settings& settings, Block<N> gains) noexcept {
        return Run<true>(block, settings, gains);
    }

    Lanes<N> Gain() const noexcept { return gain_; }

    /// The factor the gain moved by on the last frame: under 1 while it falls.
    Lanes<N> Step() const noexcept { return step_; }

    /// How many frames the last block held.
    std::size_t Frames() const noexcept { return frames_; }

    /// Sets the gain of the lanes `lanes` to `gain`, at most 1, from where it moves as the peaks ask.
    void SetGain(const CLaneMask<N>& lanes, const Lanes<N>& gain) noexcept {
        const Lanes<N> limited = gain.min(1);
        gain_ = Select(lanes, limited, gain_);
        step_ = Select(lanes, Lanes<N>(Lanes<N>::Ones()), step_);
    }

    /// Slows a fall under way down to at most `attack`, the smallest factor per frame.
    void LimitFall(const Lanes<N>& attack) noexcept { step_ = step_.max(attack); }

    /// Slows a fall or a rise under way down to at most the rates of `settings`.
    void LimitSteps(const Settings& settings) noexcept { step_ = step_.max(settings.attack).min(settings.release); }

    /// For a stage that does not run the core this block: what it kept while watched no longer tells how loud the
    /// peaks come in, and a change reads it as a limiter that does not run.
    void StopWatching() noexcept { watched_ = 0; }

    /// How loud the peaks of each lane came in while watched under `watch`, against the threshold and at least 1:
    /// the loudest, falling at `kWatchFallDbPerSecond` since, or where `watchTypical`, the geometric mean of each
    /// block's highest peak, weighted towards the last `kTypicalSeconds`. None if the core has not run under that
    /// number.
    std::optional<Lanes<N>> Watched(std::uint32_t watch) const noexcept {
        if (watch == 0 || watched_ != watch) return std::nullopt;
        return watchedPeak_;
    }

private:
    /// An attack of this rate has no limit at all.
    static constexpr float kUnlimitedDbPerSecond = 32000;

    /// How fast the watched peak falls: slowly enough that two sounds which differ by some milliseconds in their
    /// delays read the same peak, fast enough to follow the programme over a change's settle.
    static constexpr float kWatchFallDbPerSecond = 20;

    /// The time over which a typical level is kept. Held as the loudest peak since the watch began, the level that
    /// two sounds compare was set by the first block, whose peaks reach back before the watch, into what each core
    /// had met before; kept as a typical level, that block counts for little once a few more have come.
    static constexpr float kTypicalSeconds = 0.02f;

    void Watch(ConstBlock<N> peaks, const Settings& settings) noexcept {
        Lanes<N> highest = Lanes<N>::Ones();
        for (const auto& frame : peaks) highest = highest.max(frame);
        const bool first = watched_ != settings.watch;
        watched_ = settings.watch;
        if (settings.watchTypical) {
            const float share =
                first ? 1 : -std::expm1(-kSecondsPerFrame * static_cast<float>(peaks.size()) / kTypicalSeconds);
            watchedLog_ += share * (highest.log() - watchedLog_);
            watchedPeak_ = watchedLog_.exp();
            return;
        }
        const float fall = DbToLinear(-kWatchFallDbPerSecond * kSecondsPerFrame * static_cast<float>(peaks.size()));
        watchedPeak_ = first ? highest : (watchedPeak_ * fall).max(highest);
    }

    /// Replaces each frame by the peak that its gain must answer to, at least 1.
    [[gnu::flatten]] void FindPeaks(Block<N> block, LookaheadView view) noexcept {
        auto detector = detector_;
        for (auto& frame : block) {
            frame = detector.Step(frame).max(1);
        }
        detector_ = detector;

        if (view == LookaheadView::LinkedBlock) {
            peaks_.Process(block, {.frames = longestDelay_ + block.size()});
            std::ranges::fill(block, LinkChannels(block.back()));
        } else {
            peaks_.Process(block, {.frames = delayFrames_, .lag = view == LookaheadView::BeforeNewest ? 1u : 0u});
        }
    }

    template <bool kKeepGains>
    Lanes<N> Run(Block<N> block, const Settings& settings, Block<N> gains) noexcept {
        delayFrames_ = settings.delayFrames;
        frames_ = std::max<std::size_t>(block.size(), 1);
        const auto delayed = delay_.Delay(block, delayFrames_);
        FindPeaks(block, settings.view);
        if (settings.watch != 0) [[unlikely]] {
            Watch(block, settings);
        }
        return Limit<kKeepGains>(delayed, block, settings, gains);
    }

    /// Replaces the peaks in `block` by the delayed signal times the gain.
    template <bool kKeepGains>
    [[gnu::flatten]] Lanes<N> Limit(ConstBlock<N> delayed, Block<N> block, const Settings& settings,
                                    Block<N> gains) noexcept {
        const Lanes<N> unity = Lanes<N>::Ones();
        Lanes<N> gain = gain_;
        Lanes<N> step = step_;
        Lanes<N> lowest = unity;
        for (std::size_t frame = 0; frame < block.size(); ++frame) {
            const Lanes<N> peakOut = block[frame] * gain;
            // Only an over may lower the gain, never the curve's rounding.
            const Lanes<N> smallest = Select(Less(unity, peakOut), settings.attack, unity);
            const Lanes<N> wanted = settings.curve.Evaluate(peakOut).max(smallest).min(settings.release);
            // Neither a fall nor a rise ever slows down before it turns round.
            const Lanes<N> next =
                Select(Less(wanted, unity), wanted.min(step), Select(Less(unity, wanted), wanted.max(step), unity));
            // So the step seldom changes. With a branch, the processor runs ahead instead of waiting for the curve.
            if (Differ(next, step)) [[unlikely]] {
                step = next;
            }
            gain = (gain * step).min(unity);

            block[frame] = delayed[frame] * gain;
            if constexpr (kKeepGains) gains[frame] = gain;
            lowest = lowest.min(gain);
        }
        gain_ = gain;
        step_ = step;
        return lowest;
    }

    std::size_t longestDelay_;
    std::size_t delayFrames_ = 0;  ///< that of the last block
    std::size_t frames_ = 1;       ///< in the last block
    CHalfWavePeakDetector<N> detector_;
    CSlidingMaximum<N> peaks_;
    CDelayLine<N> delay_;
    Lanes<N> gain_ = Lanes<N>::Ones();
    Lanes<N> step_ = Lanes<N>::Ones();
    std::uint32_t watched_ = 0;  ///< the number `watchedPeak_` was kept under
    Lanes<N> watchedPeak_ = Lanes<N>::Ones();
    Lanes<N> watchedLog_ = Lanes<N>::Zero();  ///< where typical: the logarithm of `watchedPeak_`
};

}  // namespace vantik::dsp
