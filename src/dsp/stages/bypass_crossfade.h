#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "dsp/filters/block.h"

namespace vantik::dsp {

/// Switches between a processed and an unprocessed signal in a straight fade of 0.2 s. A fade always runs to its end.
/// The first block takes its side at once.
///
/// Where the processed signal comes out later than the unprocessed one, the owner gives it the unprocessed signal
/// ahead (`Hold`) and says how late the processed one is (`ProcessHeld`): the unprocessed signal is held back as far,
/// so that the two meet in time. The delays give the lag only roughly, as the crossovers turn the phase of the lows by
/// up to half a period, so before a fade the two signals' steps from frame to frame are correlated, on both channels,
/// at lags up to `kSearchFrames` either side of it for 100 ms, and the fade runs at the best one: a tone does not comb
/// itself away, and programme whose power lies in the lows meets where the rest of its sound does.
/// A shorter look at speech may take the match of one voice's period for the lag.
/// Back from full bypass the processed signal is first given 40 ms to come in from rest. While the unprocessed
/// signal is not heard its hold takes a new length at once; while it is, the hold glides by a frame in twenty, which
/// bends the pitch by 5 % for that while in place of a cut. Through a fade the hold stands still, and once the
/// unprocessed signal is heard alone it glides back to the owner's hold, so that at rest it is held back as far as
/// the owner says however it got there.
/// Where the processed signal may come later still by a delay no one reports, as past a plug-in that says nothing of
/// its own, the owner gives how much later it may be: before each fade that delay is first sought for 100 ms over the
/// whole range, coarsely, and the unprocessed signal is held back by it from then on, at rest as well. The range
/// begins as far before the owner's hold as the search about it reaches: the processed signal may lie a few frames
/// earlier than the hold says, as past a plug-in that holds nothing back, and a range that began at the hold had
/// nothing alike in it, and took its best for the delay.
class CBypassCrossfade {
public:
    /// Without a hold: both signals come out together, and a fade begins at once.
    CBypassCrossfade() = default;

    /// The unprocessed signal may be held back by up to `longestHold` frames. Allocates the hold.
    /// A delay no one reports is sought from `kSearchFrames` before the hold to `kSearchFrames` and one frame short of
    /// the sums given past it, which the owner lends: they are written only while `ProcessHeld` is not told of a
    /// change, and not kept from one call to the next but over a measure that a change restarts. Without them, none is
    /// sought.
    explicit CBypassCrossfade(std::size_t longestHold, std::span<double> seekCorrelation = {},
                              std::span<double> seekEnergy = {})
        : longestHold_(longestHold),
          unprocessed_(longestHold),
          correlation_(kLags),
          energy_(kLags),
          seekCorrelation_(seekEnergy.empty() ? std::span<double>{} : seekCorrelation),
          seekEnergy_(seekEnergy.first(std::min(seekEnergy.size(), seekCorrelation_.size()))) {}

    /// `output` may be either input.
    void Process(bool wantProcessed, ConstStereoBlock processed, ConstStereoBlock unprocessed,
                 StereoBlock output) noexcept;

    /// Takes the unprocessed signal of the next `ProcessHeld`, before the owner makes the processed one.
    void Hold(ConstStereoBlock unprocessed) noexcept { unprocessed_.Append(unprocessed); }

    /// How far the owner holds the unprocessed signal back: `rest` while it is heard alone, `meet` about where the
    /// processed signal lies, which a fade meets. The hold glides between the two while nothing else is heard.
    struct HeldFrames {
        std::size_t rest = 0;
        std::size_t meet = 0;
    };

    /// Mixes `block`, the processed signal, with the unprocessed one given to `Hold`, held back by `held` and at most
    /// by the longest hold, into `block`. `changing` while the processed signal fades from one sound to another,
    /// whose delays may differ: a fade waits for it to end. The processed signal may come up to `seekFrames` later
    /// than `held` says, by a delay that is sought, within the longest search.
    void ProcessHeld(bool wantProcessed, StereoBlock block, HeldFrames held, bool changing = false,
                     std::size_t seekFrames = 0) noexcept;

    /// True at rest on the unprocessed signal: `Process` does not read the other one until it is wanted.
    bool IsBypassed() const noexcept { return state_ == State::Bypassed; }

    /// True unless the unprocessed signal is heard alone: at rest, or on the way back before the fade begins.
    bool IsProcessedHeard() const noexcept { return state_ != State::Bypassed && state_ != State::AligningIn; }

    /// True while a fade runs: the unprocessed signal stands where it met the processed one when the fade began.
    bool IsFading() const noexcept { return state_ == State::FadingIn || state_ == State::FadingOut; }

    /// True from a switch asked for, to the side `wantProcessed` gives, until its fade has ended: while it aligns,
    /// fades, or has yet to be taken.
    bool IsSwitching(bool wantProcessed) const noexcept {
        return state_ == State::AligningIn || state_ == State::AligningOut || IsFading() ||
               (state_ == State::Processed && !wantProcessed) || (state_ == State::Bypassed && wantProcessed);
    }

    /// At rest on the unprocessed signal, how many frames it is held back beyond where the owner's hold last put it:
    /// what the hold has still to glide, less than none where it glides further back. Whole but while it glides.
    float LeftToGlide() const noexcept { return hold_ - static_cast<float>(rest_); }

    /// How far either side of the owner's hold the lag is sought: half a period at 190 Hz.
    static constexpr std::int64_t kSearchFrames = 256;

private:
    enum class State { NotStarted, AligningIn, FadingIn, Processed, AligningOut, FadingOut, Bypassed };

    static constexpr std::int64_t kComeInFrames = 3840;   // 40 ms, for stages back from rest to be heard in full
    static constexpr std::int64_t kMeasureFrames = 9600;  // 100 ms
    static constexpr std::size_t kLags = 2 * kSearchFrames + 1;
    static constexpr double kNearBest = 0.8;        // of the best match, for a peak nearer the owner's hold
    static constexpr std::int64_t kSeekEvery = 32;  // frames apart that an unreported delay is weighed at

    /// `align` where the owner holds the unprocessed signal.
    void Steer(bool wantProcessed, bool align) noexcept;
    void RestartAlignment() noexcept;
    void Mix(ConstStereoBlock processed, ConstStereoBlock unprocessed, StereoBlock output) noexcept;
    /// While aligning: adds this block to the correlation, and once it is measured, sets the lag and the fade.
    void Align(ConstStereoBlock processed, std::int64_t hold) noexcept;
    /// While aligning, before the lag is sought about the hold: adds this block to the search for an unreported delay
    /// about `base`, and once it is measured, sets the delay and lets the search about the hold begin.
    void Seek(ConstStereoBlock processed, std::int64_t base, const StereoFrame& before) noexcept;
    /// None without a search.
    std::size_t LongestSeek() const noexcept {
        const auto before = static_cast<std::size_t>(kSearchFrames);
        return seekEnergy_.size() > before ? seekEnergy_.size() - before - 1 : 0;
    }
    /// Fills `held` with the signal that `Hold` took, as far back as the hold stands as it moves to `target`.
    void ReadHeld(StereoBlock held, float target) noexcept;

    /// The unprocessed signal's last frames in a ring, which costs the hold's length once and is never moved.
    class CRecent {
    public:
        CRecent() = default;
        /// Keeps `frames` behind a block of up to the longest, all silent at first.
        explicit CRecent(std::size_t frames) : ring_(frames + kMaxBlockFrames, StereoFrame::Zero()) {}

        void Append(ConstStereoBlock block) noexcept;

        /// The newest `count` frames, oldest first, as `At` reads them: at most the last block and the frames behind.
        struct Last {
            const CRecent& recent;
            std::size_t first;
            const StereoFrame& operator[](std::size_t at) const noexcept { return recent.At(first + at); }
        };
        Last Newest(std::size_t count) const noexcept { return {*this, end_ + ring_.size() - count}; }

    private:
        /// `at` is less than twice the ring.
        const StereoFrame& At(std::size_t at) const noexcept {
            return ring_[at < ring_.size() ? at : at - ring_.size()];
        }

        std::vector<StereoFrame> ring_;
        std::size_t end_ = 0;  ///< where the next frame goes
    };

    State state_ = State::NotStarted;
    float weight_ = 1;  ///< of the processed signal
    std::size_t longestHold_ = 0;
    CRecent unprocessed_;    // nothing without a hold
    float hold_ = 0;         ///< frames, whole except while it glides
    std::int64_t rest_ = 0;  ///< frames, where the hold stands at rest

    // The alignment before a fade.
    std::int64_t aligningFrames_ = 0;  ///< since the fade was asked for
    std::int64_t offset_ = 0;          ///< found, from the owner's hold
    bool aligned_ = false;
    StereoFrame lastProcessed_ = StereoFrame::Zero();  ///< of the block aligned last
    std::vector<double> correlation_;  ///< at offsets from -kSearchFrames on; then how well each matches
    std::vector<double> energy_;       ///< of the unprocessed signal at each

    // The search for a delay no one reports, before the alignment.
    std::size_t seek_ = 0;               ///< how far beyond the owner's hold it is sought
    std::int64_t found_ = 0;             ///< the delay found, held to from then on; below none where earlier
    bool sought_ = false;                ///< for this alignment
    std::span<double> seekCorrelation_;  ///< at each delay from `kSearchFrames` before the hold on, lent by the owner
    std::span<double> seekEnergy_;
};

}  // namespace vantik::dsp
