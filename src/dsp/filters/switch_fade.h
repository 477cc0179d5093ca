#pragma once

#include <algorithm>
#include <cstddef>

#include "dsp/filters/delay_line.h"

namespace vantik::dsp {

/// Takes a stage's effect in and out over a short ramp when the stage is switched, where a jump would click.
///
/// The stage keeps running while its effect fades out. When it comes back from rest, it first runs unheard for a
/// moment, so that the filter memory, look-ahead and gains it kept from when it last ran give way to the current
/// signal (its slow gains may move faster meanwhile, as far as they would have moved had it run through the rest:
/// `Settling`, `CatchUp`), and only then is its effect ramped in. Switched back
/// on while still fading out, it ramps back in at once. Its dry side is the input `dryDelay` frames late: what the
/// stage reports as its latency while it is off, so that a stage that is off delays the signal as much as it says.
///
/// Between switches it costs a copy of the block into the dry side's delay, if it has one.
template <int N>
class CSwitchFade {
public:
    /// Frames at the chain's rate: 5 ms unheard, after what the stage itself holds back and up to the end of a block,
    /// then 20 ms of ramp.
    static constexpr std::size_t kPrimeFrames = 480;
    static constexpr std::size_t kRampFrames = 1920;

    /// `dryDelay` is the longest the dry side is held back, and `wetDelay` the stage's own latency while it runs, at
    /// most. Allocates the dry side's delay.
    explicit CSwitchFade(std::size_t dryDelay = 0, std::size_t wetDelay = 0)
        : longestDelay_(dryDelay),
          delay_(dryDelay),
          primeFrames_(wetDelay + kPrimeFrames),
          dry_(dryDelay),
          primeLeft_(primeFrames_) {}

    /// Runs `work(block)` on the block in place while `on` holds or the effect is still fading. The first block
    /// takes its state at once. Returns whether `work` ran.
    bool Process(Block<N> block, bool on, auto work) noexcept {
        return Process(block, on, work, [](Block<N>) noexcept {});
    }

    /// The same for a stage that does `rest(block)` while it is off: the fade runs between its two sounds. While the
    /// effect fades, `rest` runs on the dry side before `work` runs on the block.
    bool Process(Block<N> block, bool on, auto work, auto rest) noexcept {
        if (!started_) {
            started_ = true;
            wet_ = on ? 1 : 0;
        }
        if (on && wet_ == 1) [[likely]] {
            restFrames_ = 0;
            offFrames_ = 0;
            if (delay_ > 0) dry_.Append(block);
            work(block);
            return true;
        }
        if (!on && wet_ == 0) {
            if (delay_ > 0) {
                const ConstBlock<N> late = dry_.Delay(block, delay_);
                std::copy(late.begin(), late.end(), block.begin());
            }
            rest(block);
            primeLeft_ = primeFrames_;
            restFrames_ = std::min(restFrames_ + block.size(), kLongRestFrames);
            offFrames_ = std::min(offFrames_ + block.size(), kLongRestFrames);
            return false;
        }
        CBlockBuffer<N> dryBuffer;
        const Block<N> dry = dryBuffer.First(block.size());
        if (delay_ > 0) {
            const ConstBlock<N> late = dry_.Delay(block, delay_);
            std::copy(late.begin(), late.end(), dry.begin());
        } else {
            std::copy(block.begin(), block.end(), dry.begin());
        }
        rest(dry);
        settling_ = on && wet_ == 0 && primeLeft_ > 0;
        work(block);
        if (settling_) {
            std::copy(dry.begin(), dry.end(), block.begin());
            primeLeft_ -= std::min(primeLeft_, block.size());
            settling_ = false;
        } else {
            Mix(block, dry, on);
        }
        return true;
    }

    /// What a stage that listens while off did with a block.
    struct Ran {
        bool worked;    ///< `work` ran: the effect is heard, or on its way in or out
        bool listened;  ///< `listen` ran: the stage was off and followed the block unheard
    };

    /// The same for a stage that, where `listening` holds, follows its input unheard while it is off: while none of
    /// its effect is heard, `listen(copy)` gets a copy of the block as the dry side passes it, to change as it likes,
    /// and the block passes as it is. So its gains stand where they would had it run all along, and switched back
    /// on it comes in from there at its own rates (`TakeOverRunning`), not at the speed of a stage back from rest,
    /// which a pause in the time unheard would send anywhere. Listening costs what running costs.
    Ran Process(Block<N> block, bool on, bool listening, auto work, auto listen) noexcept {
        bool listened = false;
        const bool worked = Process(block, on, work, [&](Block<N> dry) {
            if (on || !listening || !IsSilent()) return;
            CBlockBuffer<N> copyBuffer;
            listen(copyBuffer.CopyOf(dry));
            listened = true;
        });
        if (listened) TakeOverRunning();
        return {worked, listened};
    }

    /// True inside `work` while the block is not heard, on the way in from rest: what the stage kept from when it last
    /// ran may lie far from where the current signal would have taken it, and it may catch up at any speed.
    bool Settling() const noexcept { return settling_; }

    /// While settling: how many times as far as at its own rates the stage's slow gains may move, so that in the
    /// time unheard they cover what they would have covered over the rest had the stage run. Where they stood after
    /// a short rest, they stay near; after a long one, or where the stage never ran, they may go anywhere.
    float CatchUp() const noexcept { return 1 + static_cast<float>(restFrames_) / static_cast<float>(primeFrames_); }

    /// How long the effect has not been heard, in frames, however the stage followed its signal meanwhile; a stage
    /// that never ran has been off for ever.
    std::size_t OffFrames() const noexcept { return offFrames_; }

    /// For a stage that has taken on the state of one that ran until now: on its way in it moves at its own rates.
    void TakeOverRunning() noexcept { restFrames_ = 0; }

    /// For a stage whose latency while off depends on its settings: how far the dry side is held back from now on,
    /// at most what the constructor allowed. A change of it while the dry side is heard jumps.
    void HoldDry(std::size_t frames) noexcept { delay_ = std::min(frames, longestDelay_); }

    /// For a copy that reads the programme from elsewhere: its next block takes the switch as it finds it at once,
    /// as the first block does, with no time unheard and no ramp.
    void SkipFade() noexcept { started_ = false; }

    /// True while none of the stage's effect is heard.
    bool IsSilent() const noexcept { return wet_ == 0; }

    /// The share of the stage's effect heard at the end of the last block, 0 to 1.
    float Heard() const noexcept { return wet_; }

private:
    void Mix(Block<N> block, ConstBlock<N> dry, bool on) noexcept {
        for (std::size_t frame = 0; frame < block.size(); ++frame) {
            if (!on) {
                wet_ = std::max(wet_ - kRampStep, 0.0f);
                // Switched back on while still heard, it has run all along and comes back at once.
                primeLeft_ = wet_ > 0 ? 0 : primeFrames_;
            } else {
                wet_ = std::min(wet_ + kRampStep, 1.0f);
            }
            block[frame] = dry[frame] + wet_ * (block[frame] - dry[frame]);
        }
    }

    static constexpr float kRampStep = 1.0f / static_cast<float>(kRampFrames);
    std::size_t longestDelay_;
    std::size_t delay_;
    std::size_t primeFrames_;
    CDelayLine<N> dry_;
    bool started_ = false;
    bool settling_ = false;
    float wet_ = 0;  ///< the share of the stage's own output, 0 to 1
    std::size_t primeLeft_;
    // Frames at rest since the effect was last heard in full; a stage that never ran has rested for ever.
    static constexpr std::size_t kLongRestFrames = std::size_t{1} << 30;
    std::size_t restFrames_ = kLongRestFrames;
    std::size_t offFrames_ = kLongRestFrames;  ///< as `restFrames_`, but not taken over by a stage that listened
};

}  // namespace vantik::dsp
