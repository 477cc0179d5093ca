/*
 * Changes the sample rate by a whole factor with polyphase filters, so no product is spent on
 * inserted zeros or dropped frames. Constructors split one low-pass into phases; Process feeds the
 * delay lines first, then convolves, and the past they keep joins successive blocks seamlessly.
 */
#include "dsp/filters/resampler.h"

#include <algorithm>

#include "dsp/filters/fir.h"

namespace vantik::dsp {
namespace {

/// Every `factor`th tap from `first` on, in the order that meets the oldest frame first.
std::vector<float> PhaseOf(const std::vector<float>& taps, std::size_t first, std::size_t factor, float gain) {
    std::vector<float> phase;
    for (std::size_t tap = first; tap < taps.size(); tap += factor) {
        phase.push_back(taps[tap] * gain);
    }
    std::ranges::reverse(phase);
    return phase;
}

}  // namespace

CInterpolator::CInterpolator(const ResamplingFilter& filter) : history_(filter.PastFrames()) {
    const auto taps = DesignLowpassFir(filter.taps, filter.cutoff);
    for (std::size_t phase = 0; phase < filter.factor; ++phase) {
        // The gain makes up for the zeros that stand between the input frames.
        phases_.push_back(PhaseOf(taps, phase, filter.factor, static_cast<float>(filter.factor)));
    }
}

void CInterpolator::Process(ConstStereoBlock input, StereoBlock output) noexcept {
    history_.Append(input);
    CBlockBuffer<2> buffer;
    const auto filtered = buffer.First(input.size());
    const std::size_t factor = phases_.size();
    for (std::size_t phase = 0; phase < factor; ++phase) {
        // AddConvolution accumulates and the buffer serves every phase, so the previous phase's
        // result must go first.
        Samples(filtered).setZero();
        // Phases differ in length: 161 taps at factor 2 give 81 and 80, which need 80 and 79 past
        // frames.
        AddConvolution(history_.Last(phases_[phase].size() - 1 + input.size()), phases_[phase], 1, filtered);
        CopyFrames(filtered[0].data(), 1, output[phase].data(), factor, filtered.size());
    }
}

CDecimator::CDecimator(const ResamplingFilter& filter, Keep keep) {
    const auto taps = DesignLowpassFir(filter.taps, filter.cutoff);
    const std::size_t kept = keep == Keep::First ? 0 : filter.factor - 1;
    for (std::size_t place = 0; place < filter.factor; ++place) {
        // A frame behind the kept one first counts for the next group's output.
        const std::size_t groupsLate = place > kept ? 1 : 0;
        // The added factor keeps this unsigned index from wrapping: with factor 2 and the first
        // frame kept, place 1 starts at tap 0 + 2 - 1 = 1.
        auto phase = PhaseOf(taps, kept + groupsLate * filter.factor - place, filter.factor, 1);
        // A late phase looks back one frame further, so its window ends before the newest frame,
        // which waits in the history for the next output. The size must be read before the move
        // below empties the taps.
        const std::size_t pastFrames = phase.size() - 1 + groupsLate;
        phases_.push_back({std::move(phase), pastFrames, CDelayLine<2>(pastFrames)});
    }
}

void CDecimator::Process(ConstStereoBlock input, StereoBlock output) noexcept {
    const std::size_t factor = phases_.size();
    for (std::size_t place = 0; place < factor; ++place) {
        const auto fresh = phases_[place].history.Extend(output.size());
        CopyFrames(input[place].data(), factor, fresh[0].data(), 1, fresh.size());
    }
    // Each place adds its share to the same output, so it is cleared once, before the loop.
    Samples(output).setZero();
    for (const Phase& phase : phases_) {
        AddConvolution(phase.history.Last(phase.pastFrames + output.size()), phase.taps, 1, output);
    }
}

}  // namespace vantik::dsp
