#pragma once

#include <cstddef>
#include <vector>

#include "dsp/filters/delay_line.h"

namespace vantik::dsp {

/// The largest of the recent levels in each lane, at three comparisons a frame however long the window is.
///
/// Time is cut into runs as long as the window. A window then consists of the tail of the last run, whose maxima are
/// worked out when the current run begins, and of the current run so far.
template <int N>
class CSlidingMaximum {
public:
    struct Window {
        std::size_t frames = 1;
        std::size_t lag = 0;  ///< how many of the newest frames it leaves out

        bool operator==(const Window&) const = default;
    };

    /// For levels that are never below `floor`, and windows whose length and lag add up to `reach` at most.
    CSlidingMaximum(std::size_t reach, float floor)
        : floor_(Lanes<N>::Constant(floor)), history_(reach, kMaxBlockFrames, floor), tails_(reach, floor_) {}

    /// Replaces each level by the maximum of its window. A new window is exact from its first frame on.
    [[gnu::flatten]] void Process(Block<N> levels, const Window window) noexcept {
        history_.Append(levels);
        const auto recent = history_.Last(window.frames - 1 + window.lag + levels.size());

        std::size_t position = std::exchange(window_, window) == window ? position_ : 0;
        Lanes<N> run = run_;
        for (std::size_t frame = 0; frame < levels.size(); ++frame) {
            if (position == 0) {
                FindTails(recent.subspan(frame, window.frames - 1));
                run = floor_;
            }
            run = run.max(recent[frame + window.frames - 1]);
            levels[frame] = run.max(tails_[position]);
            position = position + 1 == window.frames ? 0 : position + 1;
        }
        run_ = run;
        position_ = position;
    }

private:
    void FindTails(ConstBlock<N> past) noexcept {
        Lanes<N> largest = floor_;
        tails_[past.size()] = largest;
        for (std::size_t start = past.size(); start-- > 0;) {
            largest = largest.max(past[start]);
            tails_[start] = largest;
        }
    }

    Lanes<N> floor_;
    CDelayLine<N> history_;
    std::vector<Lanes<N>> tails_;  ///< the maximum of the last run from each of its frames on
    Lanes<N> run_ = floor_;        ///< the maximum of the current run
    std::size_t position_ = 0;     ///< in the current run
    Window window_;
};

}  // namespace vantik::dsp
